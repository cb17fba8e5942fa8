#include "platform/files.h"

#include <sys/stat.h>

namespace platform {

bool GetFileSize64(const std::string& path, std::uint64_t& size) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

}  // namespace platform
