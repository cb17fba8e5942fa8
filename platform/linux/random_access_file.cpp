/*
 * Owns one read-only descriptor and reads at given offsets, without a shared file position. With
 * no file open, reads and size both give 0.
 */
#include "platform/random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/unique_fd.h"

namespace platform {

RandomAccessFile::~RandomAccessFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RandomAccessFile::Open(const std::string& path) {
  // Opening again drops the earlier file first, even if the new open then fails.
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

std::size_t RandomAccessFile::ReadOnDisk(std::uint64_t offset, void* buffer, std::size_t size) const {
  return fd_ < 0 ? 0 : ReadFullyAt(fd_, offset, buffer, size);
}

std::uint64_t RandomAccessFile::SizeOnDisk() const {
  struct stat info {};
  // A failed fstat also gives 0, the same as an empty file.
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace platform
