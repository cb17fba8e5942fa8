#include "install/zip_directory_view.h"

#include <cstdint>

#include "install/zip_records.h"

namespace {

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

// A central directory header as minizip is to read it: every size and offset
// in its 32-bit field, counted from the file's start, and no zip64 block. An
// entry that does not fit gets zeros there: minizip only steps over it, and
// the pass reads it itself.
void AppendHeader(std::string& out, const ZipEntry& entry) {
  const std::string extra = WithoutZip64Blocks(entry.extra);
  AppendLe32(out, kCentralHeaderSignature);
  AppendLe16(out, entry.versionMadeBy);
  AppendLe16(out, entry.versionNeeded);
  AppendLe16(out, entry.flags);
  AppendLe16(out, entry.method);
  AppendLe32(out, entry.dosDate);
  AppendLe32(out, entry.crc);
  AppendLe32(out, entry.fitsMinizip ? static_cast<std::uint32_t>(entry.compressedSize) : 0);
  AppendLe32(out, entry.fitsMinizip ? static_cast<std::uint32_t>(entry.uncompressedSize) : 0);
  AppendLe16(out, static_cast<std::uint16_t>(entry.rawName.size()));
  AppendLe16(out, static_cast<std::uint16_t>(extra.size()));
  AppendLe16(out, static_cast<std::uint16_t>(entry.comment.size()));
  AppendLe16(out, 0);  // the disk it starts on
  AppendLe16(out, entry.internalAttributes);
  AppendLe32(out, entry.externalAttributes);
  AppendLe32(out, entry.fitsMinizip ? static_cast<std::uint32_t>(entry.localHeader) : 0);
  out += entry.rawName;
  out += extra;
  out += entry.comment;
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

bool MakeMinizipView(const ZipDirectory& directory, platform::ZipFileView& view) {
  if (!directory.UsesZip64()) return false;
  std::string tail;
  for (const ZipEntry& entry : directory.entries) AppendHeader(tail, entry);
  // Appended after the file, so that no byte minizip may read is hidden.
  view.cut = directory.fileSize;
  const std::uint64_t directorySize = tail.size();
  AppendEndRecords(tail, directory.entries.size(), view.cut, directorySize,
                   view.cut + directorySize);
  view.tail = std::move(tail);
  return true;
}

std::vector<std::uint64_t> MinizipHeaderPositions(const ZipDirectory& directory) {
  const bool viewed = directory.UsesZip64();
  std::vector<std::uint64_t> positions;
  positions.reserve(directory.entries.size());
  std::uint64_t at = 0;
  for (const ZipEntry& entry : directory.entries) {
    positions.push_back(at);
    const std::size_t extraBytes =
        viewed ? WithoutZip64Blocks(entry.extra).size() : entry.extra.size();
    at += kCentralHeaderBytes + entry.rawName.size() + extraBytes + entry.comment.size();
  }
  return positions;
}
