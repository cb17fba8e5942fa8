// Unpacking a zip archive into the directory that holds it. Runs on the
// extraction worker (and in tests on any one thread); diagnostics go to
// standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <unzip.h>

#include "install/entry_bounds.h"
#include "install/entry_data.h"
#include "install/entry_names.h"
#include "install/extract_failure.h"
#include "install/entry_prefetch.h"
#include "install/zip_directory.h"
#include "platform/output_tree.h"
#include "platform/random_access_file.h"

// What one pass over an archive shares between its entries.
struct ExtractTarget {
  // The archive's directory with its trailing separator; empty for an archive
  // named without a directory, whose entries go to the current directory.
  std::string prefix;
  platform::OutputTree tree;
  // The directory as this program reads it; when it could not, minizip
  // reads the archive alone, as far as it can.
  ZipDirectory directory;
  bool directoryRead = false;
  NameEncoding encoding;
  std::unique_ptr<char[]> readBuffer;
  std::unique_ptr<char[]> fileBuffer;
  // Entries decoded ahead; when it is not started, minizip reads every entry
  // but bzip2 ones, which the pass decodes from `file` itself.
  EntryPrefetch prefetch;
  platform::RandomAccessFile file;
  EntryBounds bounds;
  // The directory position of the entry at hand, counted from 0.
  std::uint64_t entryIndex = 0;
  // The first entry or read that failed.
  ExtractFailure failure;
};

// Sum of the uncompressed sizes of all entries, at most the largest 64-bit
// number; 1 when the archive cannot be opened, the sum so far when the
// directory cannot be read to its end.
std::uint64_t GetUncompressedTotal(const char* archivePath);

// Unpacks every entry into the archive's directory. True when every entry was
// written or deliberately skipped (names that would leave the directory)
// and no error stopped the pass. A full disk stops the pass at once. When
// `failure` is given, it receives the first failure.
bool ZO_UncompressFile(const char* archivePath, ExtractFailure* failure = nullptr);

// Unpacks the entry the archive stands on. 0 when written or skipped on
// purpose, kEntryNotWritten when it was not written, kWriteFailed after a failed write,
// otherwise the minizip (or zlib, for data that cannot be decoded) error that
// stops the pass.
int UnzipCurrentFile(unzFile archive, ExtractTarget& target);

// Gives an existing file the last-write time of an MS-DOS date and time; an
// invalid date (day 0, for instance) leaves its times as they were.
void SetFileDateFromDos(const char* path, std::uint32_t dosDateTime);
