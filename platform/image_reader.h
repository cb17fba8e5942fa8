// Random access to the bytes of an executable under test, so that a large
// installer is hashed in pieces instead of being read into memory whole. The
// file behind it is each back end's own (FileImage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/random_access_file.h"

namespace platform {

class ImageReader {
 public:
  virtual ~ImageReader() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with `length` bytes from `offset`. False when any of them lies
  // beyond the end or cannot be read; `out` is then unspecified.
  virtual bool ReadAt(std::uint64_t offset, void* out, std::size_t length) const = 0;
};

// Bytes already in memory (the fuzzer, tests). The bytes are not copied.
class MemoryImage : public ImageReader {
 public:
  MemoryImage(const void* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) const override;

 private:
  const void* data_;
  std::size_t size_;
};

// A file through the platform's RandomAccessFile, for back ends without an
// ImageReader of their own; its size is taken once when it is opened.
class RandomAccessImage : public ImageReader {
 public:
  explicit RandomAccessImage(const std::string& path);
  bool ok() const { return ok_; }
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) const override;

 private:
  RandomAccessFile file_;
  bool ok_ = false;
  std::uint64_t size_ = 0;
};

// Whether [offset, offset + length) lies inside `size` bytes, without overflow.
inline bool InRange(std::uint64_t offset, std::size_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace platform
