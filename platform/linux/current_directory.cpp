#include "platform/current_directory.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

#include "platform/files.h"

namespace platform {

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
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

}  // namespace platform
