#include "platform/image_reader.h"

#include <cstring>

namespace platform {

bool MemoryImage::ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
  if (!InRange(offset, length, size_)) return false;
  if (length > 0) std::memcpy(out, static_cast<const unsigned char*>(data_) + offset, length);
  return true;
}

RandomAccessImage::RandomAccessImage(const std::string& path) : ok_(file_.Open(path)) {
  if (ok_) size_ = file_.Size();
}

bool RandomAccessImage::ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
  if (!ok_ || !InRange(offset, length, size_)) return false;
  // A file cut short while we read it ends the check: it is not the file we sized.
  return length == 0 || file_.ReadAt(offset, out, length) == length;
}

}  // namespace platform
