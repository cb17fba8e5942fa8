/*
 * Builds a zip file in memory, field by field. HandZip makes one pass over the entries, appending
 * each local header and its data to the file while collecting the matching directory records in a
 * second string. The directory is appended after the last entry, followed by the zip64 end records
 * if asked for and then the old end record. Offsets are read from the file's current length just
 * before the thing they point to is written, so a leading program and padding are counted in
 * without further arithmetic.
 */
#include "tests/support/hand_zip.h"

#include <zlib.h>

#include "install/zip_records.h"

namespace testing_support {

namespace {

constexpr std::uint32_t kMarker = 0xffffffff;

// Takes a wide value so that callers can pass sizes directly; just the low 16 bits are kept, so
// 0x12345 would be written as 0x2345.
void Put16(std::string& out, std::uint64_t value) {
  AppendLe16(out, static_cast<std::uint16_t>(value));
}
void Put32(std::string& out, std::uint64_t value) {
  AppendLe32(out, static_cast<std::uint32_t>(value));
}
void Put64(std::string& out, std::uint64_t value) { AppendLe64(out, value); }

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
  // the form zip entries hold.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so a single call with Z_FINISH can complete the
  // stream; the string is then cut to the bytes produced.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The fields both headers hold, from "version needed" to the length of the
// extra field.
void PutSharedFields(std::string& out, const HandEntry& entry, const std::string& stored,
                     bool zip64, std::size_t extraBytes) {
  // Version 4.5 is the first that knows zip64, and 2.0 the first that knows deflate.
  Put16(out, zip64 ? 45 : 20);
  Put16(out, 0);  // flags
  Put16(out, entry.deflate ? Z_DEFLATED : 0);
  // The low half is the DOS time and the high half the date, in the order the header wants them.
  Put16(out, entry.dosDate & 0xffff);
  Put16(out, entry.dosDate >> 16);
  // The checksum covers the uncompressed data, even when the entry is deflated.
  Put32(out, Crc(entry.data));
  // The compressed size comes first here, whereas the zip64 block starts with the uncompressed
  // size.
  Put32(out, zip64 ? kMarker : stored.size());
  Put32(out, zip64 ? kMarker : entry.data.size());
  Put16(out, entry.name.size());
  Put16(out, extraBytes);
}

// A zip64 block: both sizes, and in the directory also the header's offset.
std::string Zip64Block(std::uint64_t size, std::uint64_t compressedSize,
                       const std::uint64_t* offset) {
  std::string block;
  Put16(block, 0x0001);
  // The length leaves out the block's own four bytes of id and length: two 8-byte values make 16,
  // three make 24.
  Put16(block, offset != nullptr ? 24 : 16);
  Put64(block, size);
  Put64(block, compressedSize);
  if (offset != nullptr) Put64(block, *offset);
  return block;
}

}  // namespace

std::string HandZip(const std::vector<HandEntry>& entries, const HandLayout& layout) {
  std::string file = layout.program;
  std::string directory;
  for (const HandEntry& entry : entries) {
    const std::string stored = entry.deflate ? RawDeflate(entry.data) : entry.data;
    const std::uint64_t offset = file.size();
    // Writers put the other blocks in both headers.
    const std::string localExtra =
        (layout.zip64 ? Zip64Block(entry.data.size(), stored.size(), nullptr) : "") + entry.extra;
    Put32(file, 0x04034b50);
    PutSharedFields(file, entry, stored, layout.zip64, localExtra.size());
    file += entry.name + localExtra + stored;
    file.append(layout.padding, '\0');

    const std::string extra =
        (layout.zip64 ? Zip64Block(entry.data.size(), stored.size(), &offset) : "") + entry.extra;
    Put32(directory, 0x02014b50);
    // This field exists only in the directory record, which is why the shared fields start after
    // it.
    Put16(directory, entry.versionMadeBy);
    PutSharedFields(directory, entry, stored, layout.zip64, extra.size());
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, entry.externalAttributes);
    Put32(directory, layout.zip64 ? kMarker : offset);
    directory += entry.name + extra;
  }
  const std::uint64_t directoryOffset = file.size();
  file += directory;
  const std::uint64_t count = entries.size();
  if (layout.zip64) {
    const std::uint64_t record = file.size();
    Put32(file, 0x06064b50);
    // The record's size leaves out its signature and this field itself: 56 bytes in all, less 12,
    // is 44.
    Put64(file, 44);
    Put16(file, 45);
    Put16(file, 45);
    Put32(file, 0);
    Put32(file, 0);
    Put64(file, count);
    Put64(file, count);
    Put64(file, directory.size());
    Put64(file, directoryOffset);
    // The locator leads readers from the old end record back to the zip64 one, so it holds that
    // record's offset.
    Put32(file, 0x07064b50);
    Put32(file, 0);
    Put64(file, record);
    Put32(file, 1);
  }
  Put32(file, 0x06054b50);
  // One 32-bit zero fills two 16-bit disk numbers.
  Put32(file, 0);
  // This choice does not depend on `zip64`, so a test can pair either layout with any of these
  // records.
  switch (layout.oldEndRecord) {
    case OldEndRecord::kValid:
      Put16(file, count);
      Put16(file, count);
      Put32(file, directory.size());
      Put32(file, directoryOffset);
      break;
    case OldEndRecord::kZip64Markers:
      Put16(file, 0xffff);
      Put16(file, 0xffff);
      Put32(file, kMarker);
      Put32(file, kMarker);
      break;
    case OldEndRecord::kWrong:
      Put16(file, 1);
      Put16(file, 7);
      Put32(file, 0x1234);
      Put32(file, 0x99);
      break;
  }
  // The length of the archive comment; with none, the end record is the last thing in the file.
  Put16(file, 0);
  return file;
}

std::string UnicodePathBlock(const std::string& storedName, const std::string& utf8Name,
                             bool crcMatches) {
  std::string block;
  Put16(block, 0x7075);
  // The 5 covers the version byte and the four bytes of CRC, so a 10-byte name gives 15.
  Put16(block, 5 + utf8Name.size());
  block += '\x01';
  // The CRC ties the block to the name in the header, so appending a character makes it look left
  // over from another name.
  Put32(block, Crc(crcMatches ? storedName : storedName + "?"));
  return block + utf8Name;
}

std::string TimestampBlock(std::int64_t seconds) {
  std::string block;
  Put16(block, 0x5455);
  // One flag byte, whose lowest bit announces a modification time, and four bytes of seconds.
  Put16(block, 5);
  block += '\x01';
  // A time before 1970 is stored in two's complement: -1 becomes 0xffffffff.
  Put32(block, static_cast<std::uint64_t>(seconds));
  return block;
}

}  // namespace testing_support
