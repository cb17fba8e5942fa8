#include "platform/current_directory.h"

#include <windows.h>

#include <vector>

#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::string CurrentDirectory() {
  const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return std::string();
  std::vector<wchar_t> buffer(length);
  if (::GetCurrentDirectoryW(length, buffer.data()) == 0) return std::string();
  return Utf8(buffer.data());
}

// "C:\x", "\\server\share" and "\x" (the current drive's root) are not relative.
std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '\\' || path.front() == '/' || (path.size() >= 2 && path[1] == ':')) {
    return path;
  }
  const std::string current = CurrentDirectory();
  if (current.empty()) return path;
  // The root's own separator ("C:\") is not doubled.
  if (current.back() == kPathSeparator) return current + path;
  return current + kPathSeparator + path;
}

std::string NormalisedPath(const std::string& path) {
  if (path.empty()) return path;
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  // The part no level may take away: the two separators of a network path, a drive with or without its root, or the root.
  std::string result;
  std::size_t begin = 0;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    result = "\\\\";
    begin = 2;
  } else if (path.size() >= 2 && path[1] == ':') {
    result = path.substr(0, 2);
    begin = 2;
    if (path.size() >= 3 && isSeparator(path[2])) {
      result += '\\';
      begin = 3;
    }
  } else if (isSeparator(path[0])) {
    result = "\\";
    begin = 1;
  }
  const std::size_t fixed = result.size();
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string level = path.substr(begin, end - begin);
    if (!level.empty() && level != ".") {
      if (result.size() > fixed && result.back() != '\\') result += '\\';
      result += level;
    }
    begin = end + 1;
  }
  return result.empty() ? std::string(".") : result;
}

}  // namespace platform
