// The executable under test as a file on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image_reader.h"
#include "platform/linux/unique_fd.h"

namespace platform {

// A regular file, opened read-only; its size is taken once when it is opened.
class FileImage : public ImageReader {
 public:
  explicit FileImage(const std::string& path);

  bool ok() const { return fd_.get() >= 0; }
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) const override;

 private:
  UniqueFd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace platform
