// stdio streams over Windows file handles, for the FileHandle the platform
// layer hands out.
#pragma once

#include <windows.h>

#include <cstdio>

namespace platform {

// Hands the open `handle` to a stdio stream with `mode` ("rb", "wb", "ab+");
// the stream owns it from then on. Null, with the handle closed, on failure.
std::FILE* StreamFromHandle(HANDLE handle, int openFlags, const char* mode);

// The Windows handle beneath an open stream.
HANDLE HandleOfStream(std::FILE* file);

}  // namespace platform
