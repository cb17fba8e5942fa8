/*
 * Makes paths absolute and tidies them as text; the one thing asked of the system is the current
 * directory. No function here checks that a path exists, and when the current directory cannot be
 * had, AbsolutePath returns its input unchanged.
 */
#include "platform/current_directory.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

#include "platform/files.h"

namespace platform {

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a buffer that is too small is worth another try. The size doubles from 4096, and the
    // last attempt is made with 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == kPathSeparator) return path;
  const std::string current = CurrentDirectory();
  if (current.empty()) return path;
  // The root's own separator is not doubled.
  if (current.back() == kPathSeparator) return current + path;
  return current + kPathSeparator + path;
}

std::string NormalisedPath(const std::string& path) {
  if (path.empty()) return path;
  std::string result = path.front() == kPathSeparator ? std::string(1, kPathSeparator) : std::string();
  std::size_t begin = 0;
  // Empty and "." levels are dropped, so "/a//./b/" becomes "/a/b" and "./" becomes ".". A ".."
  // stays, because after a symbolic link it need not lead back to the level before it.
  while (begin <= path.size()) {
    std::size_t end = path.find(kPathSeparator, begin);
    if (end == std::string::npos) end = path.size();
    const std::string level = path.substr(begin, end - begin);
    if (!level.empty() && level != ".") {
      if (!result.empty() && result.back() != kPathSeparator) result += kPathSeparator;
      result += level;
    }
    begin = end + 1;
  }
  return result.empty() ? std::string(".") : result;
}

}  // namespace platform
