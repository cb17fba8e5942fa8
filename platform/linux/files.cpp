#include "platform/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

FileHandle Open(const std::string& path, const char* mode) {
  return FileHandle(std::fopen(path.c_str(), mode));
}

}  // namespace

FileHandle OpenFileForRead(const std::string& path) { return Open(path, "rb"); }
FileHandle OpenFileForWrite(const std::string& path) { return Open(path, "wb"); }
// "ab+" rather than "ab": the partial file's owner may read back what it holds.
FileHandle OpenFileForAppend(const std::string& path) { return Open(path, "ab+"); }

bool RenameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

int LastFileError() { return errno; }

bool IsOutOfSpaceError(int error) { return error == ENOSPC || error == EDQUOT; }

std::string FileErrorText(int error) { return std::strerror(error); }

bool GetFileSize64(const std::string& path, std::uint64_t& size) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

}  // namespace platform
