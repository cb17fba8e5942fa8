/*
 * Serialises zip entries exactly as they are described, without checking that the description fits
 * the data. BuildRawZip() writes the local headers and data first and notes their offsets, because
 * the central directory written afterwards has to refer back to them. PutCommon() gives both
 * headers the same declared values.
 */
#include "tests/support/raw_zip.h"

#include <zlib.h>

namespace testing_support {

namespace {

void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8 & 0xff);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// 15 June 2021, 10:20:30.
constexpr std::uint32_t kTime = 10u << 11 | 20u << 5 | 15u;
// Years count from 1980, so this is 41 << 9 | 6 << 5 | 15 = 21199. The time above stores seconds
// in steps of two, hence 15 for 30.
constexpr std::uint32_t kDate = (2021u - 1980u) << 9 | 6u << 5 | 15u;

// The fields local and central headers share, from "version needed" on.
void PutCommon(std::string& out, const RawZipEntry& entry) {
  const auto size = static_cast<std::uint32_t>(entry.data.size());
  Put16(out, 20);
  Put16(out, entry.flags);
  Put16(out, entry.method);
  Put16(out, kTime);
  Put16(out, kDate);
  // An override wins even when it is 0; the real value is used only when none was given.
  Put32(out, entry.crc.value_or(ZipCrc(entry.data)));
  Put32(out, entry.compressedSize.value_or(size));
  Put32(out, entry.uncompressedSize.value_or(size));
  // The name's length cannot be overridden: readers need it to find where the data starts.
  Put16(out, static_cast<std::uint32_t>(entry.name.size()));
  Put16(out, 0);  // extra field
}

}  // namespace

std::uint32_t ZipCrc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string BuildRawZip(const std::vector<RawZipEntry>& entries, RawZipLayout* layout) {
  std::string out;
  std::vector<std::uint32_t> offsets;
  RawZipLayout where;
  for (const RawZipEntry& entry : entries) {
    // Taken before the signature is written, so it is the header's own start. The data follows 30
    // bytes of header and the name: for a first entry called "a.txt" it begins at 35.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    where.localHeaders.push_back(out.size());
    Put32(out, 0x04034b50);
    PutCommon(out, entry);
    out += entry.name;
    where.data.push_back(out.size());
    out += entry.data;
  }
  const auto directory = static_cast<std::uint32_t>(out.size());
  where.centralDirectory = directory;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RawZipEntry& entry = entries[i];
    Put32(out, 0x02014b50);
    Put16(out, entry.versionMadeBy);
    PutCommon(out, entry);
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, entry.externalAttributes);
    Put32(out, offsets[i]);
    out += entry.name;
  }
  // Measured before the end record is added, which does not belong to the directory.
  const auto directorySize = static_cast<std::uint32_t>(out.size()) - directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // The count appears twice, for this disk and for the whole archive, and keeps only its low 16
  // bits.
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, directorySize);
  Put32(out, directory);
  Put16(out, 0);  // comment
  if (layout != nullptr) *layout = where;
  return out;
}

}  // namespace testing_support
