#include "platform/linux/image_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool InRange(std::uint64_t offset, std::size_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

bool MemoryImage::ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
  if (!InRange(offset, length, size_)) return false;
  if (length > 0) std::memcpy(out, static_cast<const unsigned char*>(data_) + offset, length);
  return true;
}

FileImage::FileImage(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

FileImage::~FileImage() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileImage::ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
  if (fd_ < 0 || !InRange(offset, length, size_)) return false;
  auto* cursor = static_cast<unsigned char*>(out);
  while (length > 0) {
    const ssize_t got = ::pread(fd_, cursor, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A file cut short while we read it ends the check: it is not the file we sized.
    if (got <= 0) return false;
    cursor += got;
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace platform
