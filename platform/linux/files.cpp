#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace platform {
namespace {

FileHandle Open(const std::string& path, const char* mode) {
  return FileHandle(std::fopen(path.c_str(), mode));
}

bool IsOwnRegularFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// The checks look at what was opened, not at the name, which may change in
// between. O_NONBLOCK keeps a FIFO of that name from holding the open until
// someone opens its other end; on the regular file kept it means nothing.
// Emptying waits for the checks: O_TRUNC would empty whatever the name holds.
FileHandle OpenOwn(const std::string& path, int flags, bool empty, const char* mode) {
  UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
  if (fd.get() < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return nullptr;
  if (!IsOwnRegularFile(info)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EPERM;
    return nullptr;
  }
  if (empty && ::ftruncate(fd.get(), 0) != 0) return nullptr;
  std::FILE* file = ::fdopen(fd.get(), mode);
  if (file == nullptr) return nullptr;
  fd.release();
  return FileHandle(file);
}

}  // namespace

FileHandle OpenFileForRead(const std::string& path) { return Open(path, "rb"); }

FileHandle OpenOwnFileForRead(const std::string& path) {
  return OpenOwn(path, O_RDONLY, false, "rb");
}
FileHandle OpenOwnFileForWrite(const std::string& path) {
  return OpenOwn(path, O_WRONLY | O_CREAT, true, "wb");
}
FileHandle OpenOwnFileForUpdate(const std::string& path) {
  return OpenOwn(path, O_RDWR | O_CREAT, false, "rb+");
}

bool WriteAt(std::FILE* file, std::uint64_t offset, const void* data, std::size_t size) {
  const int fd = ::fileno(file);
  const char* cursor = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, cursor, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    cursor += written;
    offset += static_cast<std::uint64_t>(written);
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::size_t ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t size) {
  return ReadFullyAt(::fileno(file), offset, buffer, size);
}

bool SetFileSize(std::FILE* file, std::uint64_t size) {
  return ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0;
}

bool SyncFile(std::FILE* file) { return ::fdatasync(::fileno(file)) == 0; }

// Positional writes pass stdio's buffer by; the flush is for a caller that
// wrote through the stream, whose bytes would otherwise land in the hole.
bool ReleaseFileRange(std::FILE* file, std::uint64_t offset, std::uint64_t size) {
  if (size == 0) return true;
  if (std::fflush(file) != 0) return false;
  return ::fallocate(::fileno(file), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(size)) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

int LastFileError() { return errno; }

bool IsOutOfSpaceError(int error) { return error == ENOSPC || error == EDQUOT; }

std::string FileErrorText(int error) { return std::strerror(error); }

bool GetFileSize64(const std::string& path, std::uint64_t& size) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool GetOwnFileSize64(const std::string& path, std::uint64_t& size) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !IsOwnRegularFile(info)) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool GetAllocatedBytes(const std::string& path, std::uint64_t& bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // st_blocks counts units of 512 bytes whatever the file system's block size.
  bytes = static_cast<std::uint64_t>(info.st_blocks) * 512;
  return true;
}

}  // namespace platform
