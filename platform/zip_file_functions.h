// The file functions minizip reads archives through. Archives are named by
// UTF-8 path like every other file, so opening one goes through this layer,
// and a back end converts the name in the same one place as for any file.
// Each archive minizip opens is read by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include <ioapi.h>

namespace platform {

// An archive as minizip is to see it: the file's first `cut` bytes, then
// `tail` in place of the rest. It must outlive every archive opened with it.
struct ZipFileView {
  std::uint64_t cut = 0;
  std::string tail;
};

// Fills `functions` for reading an archive: what minizip opens for writing
// (the downloader never writes an archive) cannot be opened. With a view,
// minizip reads the view instead of the file as it is.
void FillZipFileFunctions(zlib_filefunc64_def* functions, const ZipFileView* view = nullptr);

}  // namespace platform
