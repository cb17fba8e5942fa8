// Finding an archive's central directory from the records at its end, as
// unzip and bsdtar find it: the zip64 end record counts whenever its locator
// stands before the end record, whatever the end record's own fields say.
// Runs on whichever thread opens the archive.
#pragma once

#include <cstdint>

#include "platform/random_access_file.h"

struct ZipEndRecords {
  std::uint64_t entries = 0;
  std::uint64_t directoryOffset = 0;  // in the file
  std::uint64_t directorySize = 0;
  // Bytes in front of the archive proper (a self-extractor's program) that
  // the archive's own offsets do not count.
  std::uint64_t shift = 0;
  bool zip64 = false;  // counted by a zip64 end record
};

// False when the file has no end record, or the directory it names is not
// where it says.
bool FindZipEndRecords(const platform::RandomAccessFile& file, ZipEndRecords& records);
