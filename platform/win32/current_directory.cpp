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

}  // namespace platform
