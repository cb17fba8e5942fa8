// Unpacking a zip archive into the directory that holds it. Runs on the
// extraction worker (and in tests on any one thread); diagnostics go to
// standard output.
#pragma once

#include <cstdint>

#include "install/extract_failure.h"

class ArrivingArchive;

// Sum of the uncompressed sizes of all entries, at most the largest 64-bit
// number; 1 when the archive's directory cannot be read.
std::uint64_t GetUncompressedTotal(const char* archivePath);

// Unpacks every entry into the archive's directory. True when every entry was
// written or deliberately skipped (names that would leave the directory)
// and no error stopped the pass. A full disk stops the pass at once. When
// `failure` is given, it receives the first failure. With `arriving`, the
// archive is still being written: reads wait at it, and each entry's local
// header is read only when the pass comes to the entry.
bool ZO_UncompressFile(const char* archivePath, ExtractFailure* failure = nullptr,
                       ArrivingArchive* arriving = nullptr);

// Gives an existing file the last-write time of an MS-DOS date and time; an
// invalid date (day 0, for instance) leaves its times as they were.
void SetFileDateFromDos(const char* path, std::uint32_t dosDateTime);
