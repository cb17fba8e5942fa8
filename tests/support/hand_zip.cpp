#include "tests/support/hand_zip.h"

#include <zlib.h>

namespace testing_support {

namespace {

void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}
void Put64(std::string& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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

}  // namespace

std::string HandZip(const std::vector<HandEntry>& entries, const HandLayout& layout) {
  constexpr std::uint32_t kMarker = 0xffffffff;
  std::string file = layout.program;
  std::string directory;
  for (const HandEntry& entry : entries) {
    const std::string stored = entry.deflate ? RawDeflate(entry.data) : entry.data;
    const std::uint64_t offset = file.size();
    const std::uint16_t needed = layout.zip64 ? 45 : 20;
    const std::uint16_t method = entry.deflate ? Z_DEFLATED : 0;
    std::string localExtra;
    if (layout.zip64) {
      Put16(localExtra, 0x0001);
      Put16(localExtra, 16);
      Put64(localExtra, entry.data.size());
      Put64(localExtra, stored.size());
    }
    // Writers put the other blocks in both headers.
    localExtra += entry.extra;
    Put32(file, 0x04034b50);
    Put16(file, needed);
    Put16(file, 0);
    Put16(file, method);
    Put16(file, entry.dosDate & 0xffff);
    Put16(file, entry.dosDate >> 16);
    Put32(file, Crc(entry.data));
    Put32(file, layout.zip64 ? kMarker : static_cast<std::uint32_t>(stored.size()));
    Put32(file, layout.zip64 ? kMarker : static_cast<std::uint32_t>(entry.data.size()));
    Put16(file, static_cast<std::uint32_t>(entry.name.size()));
    Put16(file, static_cast<std::uint32_t>(localExtra.size()));
    file += entry.name + localExtra + stored;
    file.append(layout.padding, '\0');

    std::string extra;
    if (layout.zip64) {
      Put16(extra, 0x0001);
      Put16(extra, 24);
      Put64(extra, entry.data.size());
      Put64(extra, stored.size());
      Put64(extra, offset);
    }
    extra += entry.extra;
    Put32(directory, 0x02014b50);
    Put16(directory, entry.versionMadeBy);
    Put16(directory, needed);
    Put16(directory, 0);
    Put16(directory, method);
    Put16(directory, entry.dosDate & 0xffff);
    Put16(directory, entry.dosDate >> 16);
    Put32(directory, Crc(entry.data));
    Put32(directory, layout.zip64 ? kMarker : static_cast<std::uint32_t>(stored.size()));
    Put32(directory, layout.zip64 ? kMarker : static_cast<std::uint32_t>(entry.data.size()));
    Put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    Put16(directory, static_cast<std::uint32_t>(extra.size()));
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, entry.externalAttributes);
    Put32(directory, layout.zip64 ? kMarker : static_cast<std::uint32_t>(offset));
    directory += entry.name + extra;
  }
  const std::uint64_t directoryOffset = file.size();
  file += directory;
  const std::uint64_t count = entries.size();
  if (layout.zip64) {
    const std::uint64_t record = file.size();
    Put32(file, 0x06064b50);
    Put64(file, 44);
    Put16(file, 45);
    Put16(file, 45);
    Put32(file, 0);
    Put32(file, 0);
    Put64(file, count);
    Put64(file, count);
    Put64(file, directory.size());
    Put64(file, directoryOffset);
    Put32(file, 0x07064b50);
    Put32(file, 0);
    Put64(file, record);
    Put32(file, 1);
  }
  Put32(file, 0x06054b50);
  Put32(file, 0);
  switch (layout.oldEndRecord) {
    case OldEndRecord::kValid:
      Put16(file, static_cast<std::uint32_t>(count));
      Put16(file, static_cast<std::uint32_t>(count));
      Put32(file, static_cast<std::uint32_t>(directory.size()));
      Put32(file, static_cast<std::uint32_t>(directoryOffset));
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
  Put16(file, 0);
  return file;
}

std::string UnicodePathBlock(const std::string& storedName, const std::string& utf8Name,
                             bool crcMatches) {
  std::string block;
  Put16(block, 0x7075);
  Put16(block, static_cast<std::uint32_t>(5 + utf8Name.size()));
  block += '\x01';
  Put32(block, Crc(crcMatches ? storedName : storedName + "?"));
  return block + utf8Name;
}

std::string TimestampBlock(std::int64_t seconds) {
  std::string block;
  Put16(block, 0x5455);
  Put16(block, 5);
  block += '\x01';
  Put32(block, static_cast<std::uint32_t>(seconds));
  return block;
}

}  // namespace testing_support
