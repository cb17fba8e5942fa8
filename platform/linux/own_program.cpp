/*
 * Reads the running executable's path from /proc, giving an empty string on failure.
 */
#include "platform/own_program.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string OwnProgramPath() {
  char path[PATH_MAX];
  // readlink adds no terminator, so the length bounds the string.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace platform
