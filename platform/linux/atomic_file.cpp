#include "platform/linux/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

bool WriteAll(int fd, const std::string& content) {
  const char* cursor = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, cursor, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    cursor += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool ReplaceFileAt(int dirFd, const std::string& name, const std::string& content, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  UniqueFd file;
  // The name is ours alone: another process writing the same value at the same
  // time gets its own temporary file, and the last rename wins whole.
  for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
    temp = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    file = UniqueFd(::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.get() < 0 && errno != EEXIST) return false;
  }
  if (file.get() < 0) return false;
  const bool written = WriteAll(file.get(), content) && ::fchmod(file.get(), mode) == 0 &&
                       ::fsync(file.get()) == 0 && ::close(file.release()) == 0;
  if (!written || ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    return false;
  }
  // Makes the rename itself survive a power cut.
  ::fsync(dirFd);
  return true;
}

}  // namespace platform
