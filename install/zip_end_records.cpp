#include "install/zip_end_records.h"

#include <algorithm>
#include <string>

#include "install/zip_records.h"

namespace {

// An end record is followed by a comment of at most this many bytes.
constexpr std::uint64_t kMaxCommentBytes = 0xffff;

bool ReadBytes(const platform::RandomAccessFile& file, std::uint64_t offset, std::size_t size,
               std::string& bytes) {
  bytes.assign(size, '\0');
  return file.ReadAt(offset, bytes.data(), size) == size;
}

// The last end-record signature in the file's final bytes, as minizip
// picks it; false when there is none.
bool FindEndRecord(const platform::RandomAccessFile& file, std::uint64_t fileSize,
                   std::uint64_t& position) {
  if (fileSize < kEndRecordBytes) return false;
  const std::uint64_t span = std::min<std::uint64_t>(fileSize, kEndRecordBytes + kMaxCommentBytes);
  std::string tail;
  if (!ReadBytes(file, fileSize - span, static_cast<std::size_t>(span), tail)) return false;
  for (std::size_t at = tail.size() - 4 + 1; at-- > 0;) {
    if (Le32(Bytes(tail, at)) == kEndRecordSignature) {
      position = fileSize - span + at;
      return true;
    }
  }
  return false;
}

bool ReadZip64EndRecord(const platform::RandomAccessFile& file, std::uint64_t position,
                        ZipEndRecords& records) {
  std::string record;
  if (!ReadBytes(file, position, kZip64EndRecordBytes, record) ||
      Le32(Bytes(record)) != kZip64EndRecordSignature) {
    return false;
  }
  records.entries = Le64(Bytes(record, 32));
  records.directorySize = Le64(Bytes(record, 40));
  records.directoryOffset = Le64(Bytes(record, 48));
  return true;
}

// Where the zip64 end record named by the locator before `endRecord` is.
// Writers count its offset from the start of the archive, so in front of a
// self-extractor's program it is found right before the locator instead.
bool FindZip64EndRecord(const platform::RandomAccessFile& file, std::uint64_t endRecord,
                        ZipEndRecords& records, std::uint64_t& position) {
  std::string locator;
  if (endRecord < kZip64LocatorBytes ||
      !ReadBytes(file, endRecord - kZip64LocatorBytes, kZip64LocatorBytes, locator) ||
      Le32(Bytes(locator)) != kZip64LocatorSignature) {
    return false;
  }
  position = Le64(Bytes(locator, 8));
  if (ReadZip64EndRecord(file, position, records)) return true;
  const std::uint64_t before = kZip64LocatorBytes + kZip64EndRecordBytes;
  if (endRecord < before) return false;
  position = endRecord - before;
  return ReadZip64EndRecord(file, position, records);
}

}  // namespace

bool FindZipEndRecords(const platform::RandomAccessFile& file, ZipEndRecords& records) {
  const std::uint64_t fileSize = file.Size();
  std::uint64_t endRecord = 0;
  if (!FindEndRecord(file, fileSize, endRecord)) return false;
  // The directory ends where the record that counts it starts; whatever
  // lies before the archive's first byte shows as the difference.
  std::uint64_t directoryEnd = endRecord;
  records = ZipEndRecords();
  if (FindZip64EndRecord(file, endRecord, records, directoryEnd)) {
    records.zip64 = true;
  } else {
    std::string record;
    if (!ReadBytes(file, endRecord, kEndRecordBytes, record)) return false;
    records.entries = Le16(Bytes(record, 10));
    records.directorySize = Le32(Bytes(record, 12));
    records.directoryOffset = Le32(Bytes(record, 16));
  }
  if (records.directoryOffset > directoryEnd ||
      records.directorySize > directoryEnd - records.directoryOffset) {
    return false;
  }
  records.shift = directoryEnd - records.directoryOffset - records.directorySize;
  records.directoryOffset += records.shift;
  if (records.entries == 0) return true;
  std::string signature;
  return ReadBytes(file, records.directoryOffset, 4, signature) &&
         Le32(Bytes(signature)) == kCentralHeaderSignature;
}
