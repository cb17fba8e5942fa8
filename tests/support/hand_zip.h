// Zip archives written byte by byte, for what the archivers Debian ships do
// not make on request: zip64 fields in a small archive, a program in front,
// padding between entries, end records that contradict each other, and
// header fields of the test's choosing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/zip_fixture.h"

namespace testing_support {

struct HandEntry {
  std::string name;  // raw bytes, as stored
  std::string data;
  bool deflate = false;
  std::string extra;  // both headers' extra field, zip64 blocks aside
  std::uint16_t versionMadeBy = 0x031e;             // Unix, 3.0
  std::uint32_t externalAttributes = 0100644u << 16;  // a regular file, rw-r--r--
  std::uint32_t dosDate = kFixtureDosDate;
};

// What the old end record says beside a zip64 one.
enum class OldEndRecord {
  kValid,         // its own counts, as when nothing needs zip64
  kZip64Markers,  // 0xffff and 0xffffffff in every field
  kWrong,         // counts, size and offset that match nothing
};

struct HandLayout {
  // Every size and offset in zip64 blocks, with their fields holding the
  // marker, and zip64 end records.
  bool zip64 = false;
  // Bytes in front of the archive, as a self-extractor's program; offsets
  // count from the start of the file.
  std::string program;
  std::size_t padding = 0;  // zero bytes after each entry's data
  OldEndRecord oldEndRecord = OldEndRecord::kValid;
};

std::string HandZip(const std::vector<HandEntry>& entries, const HandLayout& layout);

// An Info-ZIP Unicode path block naming `utf8Name`, with the CRC-32 of
// `storedName` (the name the header stores) or, unless `crcMatches`, of
// something else.
std::string UnicodePathBlock(const std::string& storedName, const std::string& utf8Name,
                             bool crcMatches = true);

// An extended-timestamp block as a directory header holds it: the
// modification time, in seconds since 1970 UTC.
std::string TimestampBlock(std::int64_t seconds);

}  // namespace testing_support
