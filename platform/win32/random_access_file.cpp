/*
 * Reads a file at given offsets through a C runtime descriptor wrapped around a Win32 handle.
 * Until Open succeeds, reads and the size both give 0. A failed read shows only as a count smaller
 * than asked for.
 */
#include "platform/random_access_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "platform/win32/wide_text.h"

namespace platform {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

RandomAccessFile::~RandomAccessFile() {
  if (fd_ >= 0) ::_close(fd_);
}

bool RandomAccessFile::Open(const std::string& path) {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Once this succeeds the descriptor owns the handle, and _close releases both; only on failure
  // is the handle still ours to close.
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) ::CloseHandle(handle);
  return fd_ >= 0;
}

// Each read names its offset in the OVERLAPPED block, so threads sharing the
// handle never depend on its file position.
std::size_t RandomAccessFile::ReadOnDisk(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (fd_ < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    // ReadFile counts in 32 bits, so large reads go in pieces of at most 1 GiB: 2.5 GiB takes
    // three.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    // End of file comes as a failure or as zero bytes; either way the bytes read so far are
    // returned.
    if (!::ReadFile(HandleOf(fd_), static_cast<char*>(buffer) + done, wanted, &got, &at) || got == 0) break;
    done += got;
  }
  return done;
}

std::uint64_t RandomAccessFile::SizeOnDisk() const {
  LARGE_INTEGER size{};
  if (fd_ < 0 || !::GetFileSizeEx(HandleOf(fd_), &size) || size.QuadPart < 0) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace platform
