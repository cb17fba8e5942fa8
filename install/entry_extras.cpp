#include "install/entry_extras.h"

#include <zlib.h>

#include "install/entry_rules.h"
#include "install/zip_records.h"

namespace {

constexpr unsigned kUnicodePathVersion = 1;
constexpr unsigned kHasModificationTime = 1;

}  // namespace

void ApplyUnicodePath(const std::string& extra, std::string& rawName, std::uint32_t& flags) {
  ExtraBlock block;
  // Version (1 byte), CRC-32 of the stored name (4), the UTF-8 name.
  if (!FindExtraBlock(extra, kUnicodePathId, block) || block.size < 5 ||
      block.data[0] != kUnicodePathVersion) {
    return;
  }
  const uLong crc = crc32(crc32(0, nullptr, 0), Bytes(rawName), static_cast<uInt>(rawName.size()));
  if (static_cast<std::uint32_t>(crc) != Le32(block.data + 1)) return;
  rawName.assign(reinterpret_cast<const char*>(block.data + 5), block.size - 5);
  flags |= kUtf8NameFlag;
}

bool ExtendedModificationTime(const std::string& extra, std::int64_t& seconds) {
  ExtraBlock block;
  // Flags (1 byte), then the modification time when its flag is set.
  if (!FindExtraBlock(extra, kExtendedTimestampId, block) || block.size < 5 ||
      (block.data[0] & kHasModificationTime) == 0) {
    return false;
  }
  // Signed, as its writers mean it: times before 1970 stay before 1970.
  seconds = static_cast<std::int32_t>(Le32(block.data + 1));
  return true;
}
