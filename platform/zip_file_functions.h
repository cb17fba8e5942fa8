// The file functions minizip reads archives through. Archives are named by
// UTF-8 path like every other file, so opening one goes through this layer,
// and a back end converts the name in the same one place as for any file.
#pragma once

#include <ioapi.h>

namespace platform {

// Fills `functions` for reading an archive: what minizip opens for writing
// (the downloader never writes an archive) cannot be opened.
void FillZipFileFunctions(zlib_filefunc64_def* functions);

}  // namespace platform
