/*
 * Turns the central directory of a zip archive into a list of entries. ReadZipDirectory finds the
 * end records, loads the whole directory into memory and walks its headers in order, checking each
 * length against the bytes left before using it. Sizes and offsets too large for 32 bits are then
 * taken from the zip64 block, and local headers are read at once or left for the caller to read
 * through ReadLocalHeader, which fills in where an entry's data begins.
 */
#include "install/zip_directory.h"

#include <limits>

#include "install/zip_records.h"

namespace {

// Offsets of the fields of a central directory header.
constexpr std::size_t kMadeByField = 4;
constexpr std::size_t kNeededField = 6;
constexpr std::size_t kFlagsField = 8;
constexpr std::size_t kMethodField = 10;
constexpr std::size_t kDosDateField = 12;
constexpr std::size_t kCrcField = 16;
constexpr std::size_t kCompressedSizeField = 20;
constexpr std::size_t kUncompressedSizeField = 24;
constexpr std::size_t kNameLengthField = 28;
constexpr std::size_t kExtraLengthField = 30;
constexpr std::size_t kCommentLengthField = 32;
constexpr std::size_t kInternalField = 36;
constexpr std::size_t kExternalField = 38;
constexpr std::size_t kLocalHeaderField = 42;

// A local header: signature, versions, flags, method, time, CRC, sizes, then
// the lengths of its name and extra field.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kLocalFlagsField = 6;
constexpr std::size_t kLocalMethodField = 8;
constexpr std::size_t kLocalCrcField = 14;
constexpr std::size_t kLocalCompressedSizeField = 18;
constexpr std::size_t kLocalUncompressedSizeField = 22;
constexpr std::size_t kLocalNameLengthField = 26;

// Replaces the fields whose 32-bit value is the marker by their zip64 values,
// in the order the block holds them. False when the block lacks one.
bool ApplyZip64Block(ZipEntry& entry) {
  // The order matters: the block holds its values in this sequence.
  std::uint64_t* const wanted[] = {&entry.uncompressedSize, &entry.compressedSize,
                                   &entry.localHeader};
  ExtraBlock block;
  const bool hasBlock = FindExtraBlock(entry.extra, kZip64ExtraId, block);
  std::size_t at = 0;
  for (std::uint64_t* field : wanted) {
    // A field that is not the marker takes no room in the block: when only the local header's
    // offset is, its value is the block's first eight bytes.
    if (*field != kZip64Marker) continue;
    entry.zip64 = true;
    // `at` moves on only past eight bytes known to be there, so the subtraction cannot wrap.
    if (!hasBlock || block.size - at < 8) return false;
    *field = Le64(block.data + at);
    at += 8;
  }
  return true;
}

}  // namespace

// Leaves the entry as it was, and reports nothing, when the header cannot be read whole or lacks
// its signature.
void ReadLocalHeader(const platform::RandomAccessFile& file, ZipEntry& entry) {
  unsigned char header[kLocalHeaderBytes];
  if (file.ReadAt(entry.localHeader, header, sizeof header) != sizeof header ||
      Le32(header) != kLocalHeaderSignature) {
    return;
  }
  LocalHeaderFields& local = entry.local;
  local.flags = Le16(header + kLocalFlagsField);
  local.method = Le16(header + kLocalMethodField);
  local.crc = Le32(header + kLocalCrcField);
  local.compressedSize = Le32(header + kLocalCompressedSizeField);
  local.uncompressedSize = Le32(header + kLocalUncompressedSizeField);
  // Taken from the local lengths, since the local extra field may differ in size from the
  // directory's. The extra length follows the name length by two bytes. A header at 100 with a
  // 10-byte name and a 20-byte extra field puts the data at 160.
  entry.dataOffset = entry.localHeader + kLocalHeaderBytes + Le16(header + kLocalNameLengthField) +
                     Le16(header + kLocalNameLengthField + 2);
}

std::uint64_t ZipDirectory::UncompressedTotal() const {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  for (const ZipEntry& entry : entries) {
    // Compared before adding, because the sum itself could wrap; once at the maximum, the total
    // stays there.
    total = entry.uncompressedSize > kMost - total ? kMost : total + entry.uncompressedSize;
  }
  return total;
}

// The entries are asked too: one may carry zip64 values although the end records are ordinary.
bool ZipDirectory::UsesZip64() const {
  if (records.zip64) return true;
  for (const ZipEntry& entry : entries) {
    if (entry.zip64) return true;
  }
  return false;
}

bool ReadZipDirectory(const platform::RandomAccessFile& file, ZipDirectory& directory, LocalHeaders local) {
  // Nothing of an earlier read survives. After a false return the directory may hold only some of
  // the entries.
  directory = ZipDirectory();
  directory.fileSize = file.Size();
  if (!FindZipEndRecords(file, directory.records)) return false;
  const ZipEndRecords& records = directory.records;
  // Each header takes at least its fixed part: a count beyond what the
  // directory can hold is damage, not a reason to reserve memory for it.
  if (records.entries > records.directorySize / kCentralHeaderBytes) return false;
  std::string bytes(static_cast<std::size_t>(records.directorySize), '\0');
  if (file.ReadAt(records.directoryOffset, bytes.data(), bytes.size()) != bytes.size()) {
    return false;
  }
  directory.entries.reserve(static_cast<std::size_t>(records.entries));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < records.entries; ++i) {
    // `at` never passes the end of `bytes`, as each header's full length was checked before moving
    // on, so this cannot wrap.
    if (bytes.size() - at < kCentralHeaderBytes) return false;
    const unsigned char* header = Bytes(bytes, at);
    if (Le32(header) != kCentralHeaderSignature) return false;
    const std::size_t nameBytes = Le16(header + kNameLengthField);
    const std::size_t extraBytes = Le16(header + kExtraLengthField);
    const std::size_t commentBytes = Le16(header + kCommentLengthField);
    // Three 16-bit lengths add up to at most 196605, so the sum cannot overflow.
    if (bytes.size() - at - kCentralHeaderBytes < nameBytes + extraBytes + commentBytes) {
      return false;
    }
    ZipEntry entry;
    std::size_t field = at + kCentralHeaderBytes;
    entry.rawName = bytes.substr(field, nameBytes);
    field += nameBytes;
    entry.extra = bytes.substr(field, extraBytes);
    field += extraBytes;
    entry.comment = bytes.substr(field, commentBytes);
    entry.versionMadeBy = Le16(header + kMadeByField);
    entry.versionNeeded = Le16(header + kNeededField);
    entry.flags = Le16(header + kFlagsField);
    entry.method = Le16(header + kMethodField);
    entry.dosDate = Le32(header + kDosDateField);
    entry.crc = Le32(header + kCrcField);
    entry.internalAttributes = Le16(header + kInternalField);
    entry.externalAttributes = Le32(header + kExternalField);
    entry.compressedSize = Le32(header + kCompressedSizeField);
    entry.uncompressedSize = Le32(header + kUncompressedSizeField);
    entry.localHeader = Le32(header + kLocalHeaderField);
    if (!ApplyZip64Block(entry)) return false;
    // Added only after the zip64 values are in: a shift applied earlier would change a marker so
    // that it was no longer recognised.
    entry.localHeader += records.shift;
    // Judged on the final values: an offset below the marker in the directory may reach it once
    // shifted.
    entry.fitsMinizip = entry.uncompressedSize < kZip64Marker &&
                        entry.compressedSize < kZip64Marker && entry.localHeader < kZip64Marker;
    // With a file still arriving, reading these here would wait for bytes spread over the whole
    // archive before the first entry could be unpacked.
    if (local == LocalHeaders::kRead) ReadLocalHeader(file, entry);
    directory.entries.push_back(std::move(entry));
    at = field + commentBytes;
  }
  return true;
}
