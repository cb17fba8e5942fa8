#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Owns a file descriptor; closes it when it goes.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads up to `size` bytes at `offset` without moving the descriptor's
// position, retrying interrupted reads. Returns how many were read: fewer
// than asked at the end of the file or after an error.
std::size_t ReadFullyAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);

}  // namespace platform
