// Replacing a small file so that readers, and whatever survives a crash, see
// either the old content or the new one, never a part of it.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Writes `content` to a new file beside `name` in the directory open as
// `dirFd`, flushes it to disk and renames it over `name`. On failure the old
// file (if any) is untouched and no temporary file is left behind.
bool ReplaceFileAt(int dirFd, const std::string& name, const std::string& content, mode_t mode);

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

}  // namespace platform
