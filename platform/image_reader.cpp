#include "platform/image_reader.h"

#include <cstring>

namespace platform {

bool MemoryImage::ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
  if (!InRange(offset, length, size_)) return false;
  if (length > 0) std::memcpy(out, static_cast<const unsigned char*>(data_) + offset, length);
  return true;
}

}  // namespace platform
