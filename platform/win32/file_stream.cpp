/*
 * Passes ownership of a Windows handle up through a C runtime descriptor to a stdio stream, in
 * binary mode.
 */
#include "platform/win32/file_stream.h"

#include <fcntl.h>
#include <io.h>

namespace platform {

std::FILE* StreamFromHandle(HANDLE handle, int openFlags, const char* mode) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), openFlags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, mode);
  // Closing the descriptor closes the handle too.
  if (file == nullptr) ::_close(fd);
  return file;
}

HANDLE HandleOfStream(std::FILE* file) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
}

}  // namespace platform
