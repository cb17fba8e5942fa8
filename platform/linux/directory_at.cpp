/*
 * Opens a directory relative to another and creates it only on ENOENT, so other errors, such as
 * missing permission, create nothing.
 */
#include "platform/linux/directory_at.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

UniqueFd OpenOrCreateDirectoryAt(int at, const std::string& name, int openFlags, mode_t mode) {
  UniqueFd dir(::openat(at, name.c_str(), openFlags));
  if (dir.get() >= 0 || errno != ENOENT) return dir;
  if (::mkdirat(at, name.c_str(), mode) != 0 && errno != EEXIST) return UniqueFd();
  return UniqueFd(::openat(at, name.c_str(), openFlags));
}

}  // namespace platform
