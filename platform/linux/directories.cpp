/*
 * Answers questions about directories and makes them, with one or two system calls per function.
 * The answers hold only for the moment of the call, as another process may change the path right
 * after.
 */
#include "platform/directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform {

PathKind LookUpPath(const std::string& path) {
  if (path.empty()) return PathKind::kMissing;
  // "/tmp/" counts as missing although stat would accept it; the root "/" alone may end in a
  // separator.
  if (path.size() > 1 && path.back() == kPathSeparator) return PathKind::kMissing;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathKind::kMissing;
  return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

bool MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

bool CanWriteIn(const std::string& path) {
  // The effective user's rights, as the writes will have them; a read-only
  // file system refuses even root.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

DirectoryTrust ExamineDirectory(const std::string& path) {
  struct stat info {};
  // lstat does not follow a final symbolic link, so a link is kExposed even when its target is a
  // private directory.
  if (::lstat(path.c_str(), &info) != 0) return DirectoryTrust::kMissing;
  const bool isPrivate = S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return isPrivate ? DirectoryTrust::kPrivate : DirectoryTrust::kExposed;
}

bool FreeDiskBytes(const std::string& path, std::uint64_t& bytes) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return false;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are widened
  // first so that the product is formed in 64 bits.
  bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  return true;
}

}  // namespace platform
