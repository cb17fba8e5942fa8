// Where the data of a stored entry must end. A stored entry carries no end
// marker: its declared size alone says how many bytes are its data, so a
// wrong one would hand out the next entry's header, the central directory or
// whatever else follows as the file's content. Runs on the extraction pass's
// thread.
#pragma once

#include <cstdint>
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

 private:
  std::vector<std::uint64_t> headers_;  // sorted
  std::uint64_t directory_ = 0;
  std::uint64_t fileSize_ = 0;
};

// Where the local header of the open entry, whose information `info` holds,
// starts in the file.
std::uint64_t OpenEntryLocalHeader(unzFile archive, const unz_file_info64& info);
