#include "install/entry_mode.h"

namespace {

// "Version made by": its high byte names the system whose attributes the
// external attributes hold.
constexpr unsigned kHostUnix = 3;
// Unix keeps st_mode in the high 16 bits of the external attributes.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeRegular = 0100000;
constexpr std::uint32_t kExecuteBits = 0111;

}  // namespace

std::uint32_t EntryExecuteBits(const unz_file_info64& info) {
  if ((info.version >> 8) != kHostUnix) return 0;
  const auto mode = static_cast<std::uint32_t>(info.external_fa >> 16);
  // Some writers leave the type out; a regular file is what the entry becomes.
  const std::uint32_t type = mode & kTypeMask;
  if (type != 0 && type != kTypeRegular) return 0;
  return mode & kExecuteBits;
}
