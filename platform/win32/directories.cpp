#include "platform/directories.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\" or "C:/": a drive's root, which keeps its separator.
bool IsDriveRoot(const std::string& path) {
  return path.size() == 3 && path[1] == ':' && IsSeparator(path[2]);
}

}  // namespace

PathKind LookUpPath(const std::string& path) {
  if (path.empty()) return PathKind::kMissing;
  if (path.size() > 1 && IsSeparator(path.back()) && !IsDriveRoot(path)) return PathKind::kMissing;
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kDirectory : PathKind::kOther;
}

// The new directory inherits the access rules of its parent, as every folder
// Explorer makes does.
bool MakeDirectory(const std::string& path) { return ::CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

bool CanWriteIn(const std::string& path) {
  // A read-only attribute on a folder does not stop writes in it, and the
  // access lists are the write's to tell.
  return LookUpPath(path) == PathKind::kDirectory;
}

// Windows has no owner-only mode bits to read: a real directory (not a
// junction or symbolic link, which could point anywhere) counts as the
// user's, with the access rules its folder gave it.
DirectoryTrust ExamineDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return DirectoryTrust::kMissing;
  const bool isPrivate = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  return isPrivate ? DirectoryTrust::kPrivate : DirectoryTrust::kExposed;
}

bool FreeDiskBytes(const std::string& path, std::uint64_t& bytes) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(Wide(path).c_str(), &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}

}  // namespace platform
