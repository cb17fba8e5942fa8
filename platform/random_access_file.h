// A file opened for reading at any offset, without a shared file position, so
// that several threads may read it through one handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What stands between a reader and a file that is still arriving: a read
// waits until its bytes are there. Implemented by whoever writes the file.
class ReadGate {
 public:
  // Blocks until [begin, end) may be read; false when it never will be (the
  // writer stopped), which fails the read.
  virtual bool WaitFor(std::uint64_t begin, std::uint64_t end) = 0;
  // The file's size once whole.
  virtual std::uint64_t FinalSize() const = 0;

 protected:
  ~ReadGate() = default;
};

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
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (gate_ != nullptr && !gate_->WaitFor(offset, offset + size)) return 0;
    return ReadOnDisk(offset, buffer, size);
  }

  // The file's size now (with a gate, once whole); 0 when it cannot be told.
  std::uint64_t Size() const { return gate_ != nullptr ? gate_->FinalSize() : SizeOnDisk(); }

  // Every later read waits at `gate`, which outlives this object.
  void SetGate(ReadGate* gate) { gate_ = gate; }

 private:
  std::size_t ReadOnDisk(std::uint64_t offset, void* buffer, std::size_t size) const;
  std::uint64_t SizeOnDisk() const;

  int fd_ = -1;
  ReadGate* gate_ = nullptr;
};

}  // namespace platform
