#include "platform/linux/image_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileImage::FileImage(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_.get() < 0) return;
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    fd_ = UniqueFd();
    return;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

bool FileImage::ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
  if (fd_.get() < 0 || !InRange(offset, length, size_)) return false;
  // A file cut short while we read it ends the check: it is not the file we sized.
  return ReadFullyAt(fd_.get(), offset, out, length) == length;
}

}  // namespace platform
