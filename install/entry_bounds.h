// Where the data of a stored entry must end. A stored entry carries no end
// marker: its declared size alone says how many bytes are its data, so a
// wrong one would hand out the next entry's header, the central directory or
// whatever else follows as the file's content. Runs on the extraction pass's
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <unzip.h>

#include "install/zip_directory.h"

class EntryBounds {
 public:
  // Notes where every entry's local header lies, and where the central
  // directory starts, in an archive of `fileSize` bytes; leaves the archive
  // at its first entry. An entry minizip cannot open is not noted: the pass
  // fails it anyway.
  void Collect(unzFile archive, std::uint64_t count, std::uint64_t fileSize);
  // The same from the directory this program read, whose entries' local
  // headers are noted where they were found.
  void Collect(const ZipDirectory& directory);

  // The first byte past the data of the entry whose local header starts at
  // `localHeader`: the next local header, the central directory or the end of
  // the file, whichever comes first.
  std::uint64_t DataLimit(std::uint64_t localHeader) const;

  // Why the data of the entry of this record cannot be trusted, for a
  // diagnostic line: "no local header" where the record says, or, stored,
  // "stored sizes that disagree" (minizip would stop at the smaller without
  // checking the CRC) or "a stored size running past its data". Empty when
  // it can be. Every such entry is damage.
  std::string Misfit(const ZipEntry& entry) const;
  // The same for the entry open in minizip, whose information `info` holds,
  // when no record was read.
  std::string OpenEntryMisfit(unzFile archive, const unz_file_info64& info) const;

 private:
  std::string Misfit(int method, std::uint64_t compressedSize, std::uint64_t uncompressedSize,
                     std::uint64_t localHeader, std::uint64_t dataOffset) const;

  std::vector<std::uint64_t> headers_;  // sorted
  std::uint64_t directory_ = 0;
  std::uint64_t fileSize_ = 0;
};

// Where the local header of the open entry, whose information `info` holds,
// starts in the file.
std::uint64_t OpenEntryLocalHeader(unzFile archive, const unz_file_info64& info);
