/*
 * Adds execute permission to an open file, but only for those who may already read it.
 */
#include "platform/file_mode.h"

#include <sys/stat.h>

namespace platform {

bool AddExecuteBits(std::FILE* file, std::uint32_t executeBits) {
  const int fd = ::fileno(file);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const mode_t permissions = info.st_mode & 0777;
  // Shifting turns read bits into execute bits: mode 0640 with 0111 requested gives 0110 here and
  // 0750 in the end.
  const mode_t readers = (permissions & 0444) >> 2;
  const mode_t wanted = permissions | (static_cast<mode_t>(executeBits) & readers);
  if (wanted == (info.st_mode & 07777)) return true;
  return ::fchmod(fd, wanted) == 0;
}

}  // namespace platform
