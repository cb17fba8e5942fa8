#include "platform/linux/image_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
