// A file opened for reading at any offset, without a shared file position, so
// that several threads may read it through one handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class RandomAccessFile {
 public:
  RandomAccessFile() = default;
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  // False when the file cannot be opened; every later read then fails.
  bool Open(const std::string& path);

  // Reads up to `size` bytes at `offset`. Returns how many were read: fewer
  // than asked at the end of the file or after an error.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

  // The file's size now; 0 when it cannot be told.
  std::uint64_t Size() const;

 private:
  int fd_ = -1;
};

}  // namespace platform
