#include "install/zip_directory_view.h"

#include <cstdint>

#include "install/zip_end_records.h"
#include "install/zip_records.h"
#include "platform/random_access_file.h"

namespace {

// Offsets of the fields of a central directory header that a view rewrites.
constexpr std::size_t kCompressedSizeField = 20;
constexpr std::size_t kUncompressedSizeField = 24;
constexpr std::size_t kNameLengthField = 28;
constexpr std::size_t kExtraLengthField = 30;
constexpr std::size_t kCommentLengthField = 32;
constexpr std::size_t kDiskNumberField = 34;
constexpr std::size_t kLocalHeaderField = 42;

// The zip64 values of one header, in the order its extra block holds them.
struct Zip64Fields {
  std::uint64_t uncompressedSize = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t localHeader = 0;
  bool used = false;  // some field held its marker
};

// Reads the fields whose 32-bit value is the marker from the zip64 block, if
// any. False when the block lacks a value a marker asks for.
bool ReadZip64Fields(const unsigned char* header, const std::string& extra, Zip64Fields& fields) {
  fields.uncompressedSize = Le32(header + kUncompressedSizeField);
  fields.compressedSize = Le32(header + kCompressedSizeField);
  fields.localHeader = Le32(header + kLocalHeaderField);
  std::uint64_t* const wanted[] = {&fields.uncompressedSize, &fields.compressedSize,
                                   &fields.localHeader};
  ExtraBlock block;
  const bool hasBlock = FindExtraBlock(extra, kZip64ExtraId, block);
  std::size_t at = 0;
  for (std::uint64_t* field : wanted) {
    if (*field != kZip64Marker) continue;
    fields.used = true;
    if (!hasBlock || block.size - at < 8) return false;
    *field = Le64(block.data + at);
    at += 8;
  }
  return true;
}

// The extra field without its zip64 blocks, which minizip would misread.
std::string WithoutZip64Blocks(const std::string& extra) {
  std::string kept;
  std::size_t copied = 0;
  ForEachExtraBlock(extra, [&](const ExtraBlock& block) {
    if (block.id == kZip64ExtraId) {
      kept.append(extra, copied, block.start - copied);
      copied = block.start + 4 + block.size;
    }
  });
  kept.append(extra, copied, std::string::npos);
  return kept;
}

// Appends the directory as minizip is to read it; false when a header is
// damaged or holds a value its 32-bit field cannot. `usesZip64` tells whether
// any header needed its zip64 block.
bool RewriteDirectory(const std::string& directory, const ZipEndRecords& records,
                      std::string& out, bool& usesZip64) {
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < records.entries; ++i) {
    if (directory.size() - at < kCentralHeaderBytes) return false;
    const unsigned char* header = Bytes(directory, at);
    if (Le32(header) != kCentralHeaderSignature) return false;
    const std::size_t nameBytes = Le16(header + kNameLengthField);
    const std::size_t extraBytes = Le16(header + kExtraLengthField);
    const std::size_t commentBytes = Le16(header + kCommentLengthField);
    const std::size_t variable = nameBytes + extraBytes + commentBytes;
    if (directory.size() - at - kCentralHeaderBytes < variable) return false;
    const std::string extra = directory.substr(at + kCentralHeaderBytes + nameBytes, extraBytes);
    Zip64Fields fields;
    if (!ReadZip64Fields(header, extra, fields)) return false;
    usesZip64 = usesZip64 || fields.used;
    const std::uint64_t localHeader = fields.localHeader + records.shift;
    if (fields.uncompressedSize >= kZip64Marker || fields.compressedSize >= kZip64Marker ||
        localHeader >= kZip64Marker) {
      return false;
    }
    const std::size_t start = out.size();
    out.append(directory, at, kCentralHeaderBytes + nameBytes);
    PutLe32(out, start + kCompressedSizeField, static_cast<std::uint32_t>(fields.compressedSize));
    PutLe32(out, start + kUncompressedSizeField,
            static_cast<std::uint32_t>(fields.uncompressedSize));
    PutLe32(out, start + kLocalHeaderField, static_cast<std::uint32_t>(localHeader));
    out[start + kDiskNumberField] = out[start + kDiskNumberField + 1] = 0;
    const std::string kept = WithoutZip64Blocks(extra);
    out[start + kExtraLengthField] = static_cast<char>(kept.size() & 0xff);
    out[start + kExtraLengthField + 1] = static_cast<char>(kept.size() >> 8);
    out += kept;
    out.append(directory, at + kCentralHeaderBytes + nameBytes + extraBytes, commentBytes);
    at += kCentralHeaderBytes + variable;
  }
  return true;
}

// End records for a directory of `entries` headers at `offset`, `size`
// bytes long, that the zip64 record at `position` follows. The zip64 pair
// carries the count, which may not fit the old record's 16 bits.
void AppendEndRecords(std::string& out, std::uint64_t entries, std::uint64_t offset,
                      std::uint64_t size, std::uint64_t position) {
  AppendLe32(out, kZip64EndRecordSignature);
  AppendLe64(out, kZip64EndRecordBytes - 12);
  AppendLe16(out, 45);  // made by: zip64 version
  AppendLe16(out, 45);  // needed
  AppendLe32(out, 0);   // this disk
  AppendLe32(out, 0);   // the directory's disk
  AppendLe64(out, entries);
  AppendLe64(out, entries);
  AppendLe64(out, size);
  AppendLe64(out, offset);
  AppendLe32(out, kZip64LocatorSignature);
  AppendLe32(out, 0);
  AppendLe64(out, position);
  AppendLe32(out, 1);  // disks
  AppendLe32(out, kEndRecordSignature);
  AppendLe32(out, 0);
  AppendLe16(out, 0xffff);
  AppendLe16(out, 0xffff);
  AppendLe32(out, kZip64Marker);
  AppendLe32(out, kZip64Marker);
  AppendLe16(out, 0);  // no comment
}

}  // namespace

bool MakeMinizipView(const std::string& path, platform::ZipFileView& view) {
  platform::RandomAccessFile file;
  ZipEndRecords records;
  if (!file.Open(path) || !FindZipEndRecords(file, records)) return false;
  std::string directory;
  directory.resize(static_cast<std::size_t>(records.directorySize));
  if (file.ReadAt(records.directoryOffset, directory.data(), directory.size()) !=
      directory.size()) {
    return false;
  }
  std::string tail;
  bool usesZip64 = records.zip64;
  if (!RewriteDirectory(directory, records, tail, usesZip64) || !usesZip64) return false;
  // Appended after the file, so that no byte minizip may read is hidden.
  view.cut = file.Size();
  const std::uint64_t directorySize = tail.size();
  AppendEndRecords(tail, records.entries, view.cut, directorySize, view.cut + directorySize);
  view.tail = std::move(tail);
  return true;
}
