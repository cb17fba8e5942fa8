/*
 * Keeps registry-like data as a directory tree: the hive and each key part are directories, each
 * value a file. A key object walks down from the root once and holds the last directory's
 * descriptor, through which values are read and replaced. Opening for write creates what is
 * missing; opening for read does not.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/atomic_file.h"
#include "platform/linux/directory_at.h"

namespace platform {
namespace {

constexpr mode_t kKeyMode = 0755;    // everyone may read what the installer recorded
constexpr mode_t kValueMode = 0644;

// A key part or value name becomes one file name: nothing that could climb out
// of the store or name another directory.
bool IsPlainName(const std::string& name) {
  // The explicit length 2 keeps the NUL in the set; a name holding one would be cut short as a C
  // string.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// Appends to `parts`, so "Software\App" after a hive gives hive, Software, App. An empty path, a
// doubled backslash or a trailing one yields an empty part and is refused.
bool SplitKeyPath(const std::string& path, std::vector<std::string>& parts) {
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = path.find('\\', start);
    parts.push_back(path.substr(start, end == std::string::npos ? end : end - start));
    if (!IsPlainName(parts.back())) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

UniqueFd OpenDirectory(int at, const char* name) {
  return UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The root itself, with any missing directories above it, like `mkdir -p`.
UniqueFd OpenRoot(const std::string& root) {
  if (root.empty()) return UniqueFd();
  UniqueFd dir = OpenDirectory(AT_FDCWD, root.c_str());
  // Only a missing directory is worth creating; other errors are returned as they are.
  if (dir.get() >= 0 || errno != ENOENT) return dir;
  // Starts at 1 to skip the leading slash of an absolute path, whose prefix would be empty.
  for (std::string::size_type slash = root.find('/', 1); slash != std::string::npos;
       slash = root.find('/', slash + 1)) {
    const std::string prefix = root.substr(0, slash);
    // An existing directory is expected here, and another process may make one at the same moment.
    if (::mkdir(prefix.c_str(), kKeyMode) != 0 && errno != EEXIST) return UniqueFd();
  }
  if (::mkdir(root.c_str(), kKeyMode) != 0 && errno != EEXIST) return UniqueFd();
  return OpenDirectory(AT_FDCWD, root.c_str());
}

}  // namespace

RegistryKey::RegistryKey(const std::string& root, const std::string& hive, const std::string& path,
                         Access access) {
  std::vector<std::string> parts{hive};
  // On any early return `dirFd_` isn't set here. Names are checked before anything is created on
  // disk.
  if (!IsPlainName(hive) || !SplitKeyPath(path, parts)) return;
  const bool write = access == Access::kWrite;
  UniqueFd dir = write ? OpenRoot(root) : OpenDirectory(AT_FDCWD, root.c_str());
  for (const std::string& part : parts) {
    if (dir.get() < 0) return;
    // The next level is opened relative to the current one before the assignment replaces that
    // descriptor.
    dir = write ? OpenOrCreateDirectoryAt(dir.get(), part, O_RDONLY | O_DIRECTORY | O_CLOEXEC, kKeyMode)
                : OpenDirectory(dir.get(), part.c_str());
  }
  dirFd_ = dir.release();
}

RegistryKey::~RegistryKey() {
  if (dirFd_ >= 0) ::close(dirFd_);
}

bool RegistryKey::SetString(const std::string& name, const std::string& text) {
  if (!ok() || !IsPlainName(name)) return false;
  // The text is stored with a terminating NUL, which ReadData hands back as part of the data.
  return ReplaceFileAt(dirFd_, name, text + std::string(1, '\0'), kValueMode);
}

bool RegistryKey::ReadData(const std::string& name, std::string& data) const {
  if (!ok() || !IsPlainName(name)) return false;
  UniqueFd file(::openat(dirFd_, name.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  // Cleared only once the file is open, so a missing value leaves the caller's string as it was; a
  // failed read may leave part of the data.
  data.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string RegistryValueLocation(const std::string& root, const std::string& hive, const std::string& path,
                                  const std::string& name) {
  std::string location = root + "/" + hive + "/" + path + "/" + name;
  // Begins after the root, so a backslash in the root's own name is kept.
  for (std::size_t at = root.size(); at < location.size(); ++at) {
    if (location[at] == '\\') location[at] = '/';
  }
  return location;
}

}  // namespace platform
