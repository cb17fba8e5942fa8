#include "platform/output_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/linux/directory_at.h"

namespace platform {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_EXCL: never opens what exists, link or not.
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// Whatever the umask, a game is not left writable by others: files and
// folders are made no more open than this (the umask may close them more),
// and execute bits an entry records are added to files afterwards.
constexpr mode_t kFileMode = 0644;
constexpr mode_t kDirectoryMode = 0755;

// A new file named `leaf` in `parent`. An existing file of that name is
// unlinked and made again rather than written through, which would change
// every other hard link to it. Anything else of that name (a link, a FIFO,
// whose open would wait for a reader, a device, a directory) is left alone
// and the call fails: an earlier unpacking leaves only files behind.
int CreateNewFileAt(int parent, const std::string& leaf) {
  const int fd = ::openat(parent, leaf.c_str(), kNewFileFlags, kFileMode);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat info {};
  if (::fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    // A link and a directory fail as their open would have; the rest as existing.
    errno = S_ISLNK(info.st_mode) ? ELOOP : S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
    return -1;
  }
  if (::unlinkat(parent, leaf.c_str(), 0) != 0) return -1;
  return ::openat(parent, leaf.c_str(), kNewFileFlags, kFileMode);
}

// The identity of a file, to know it again by.
std::pair<std::uint64_t, std::uint64_t> Identity(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

OutputTree::~OutputTree() {
  ForgetChain();
  if (root_ >= 0) ::close(root_);
}

bool OutputTree::Open(const std::string& directory) {
  ForgetChain();
  if (root_ >= 0) ::close(root_);
  // The directory itself was chosen by the user and may well be reached
  // through a link; only what lies below it is held to the no-link rule.
  root_ = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return root_ >= 0;
}

int OutputTree::OpenOrReplaceDirectoryAt(int parent, const std::string& name) {
  UniqueFd dir = OpenOrCreateDirectoryAt(parent, name, kDirectoryFlags, kDirectoryMode);
  if (dir.get() >= 0 || errno != ENOTDIR) return dir.release();
  // A file this pass wrote stands where a later entry wants a folder (an
  // entry for a file and one for a folder of the same name, as some writers
  // produce): like bsdtar, the folder replaces it. What was there before the
  // pass, and anything but a regular file, stays and fails.
  struct stat info {};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      written_.count(Identity(info)) == 0 || ::unlinkat(parent, name.c_str(), 0) != 0) {
    errno = ENOTDIR;
    return -1;
  }
  return OpenOrCreateDirectoryAt(parent, name, kDirectoryFlags, kDirectoryMode).release();
}

void OutputTree::ForgetChain() {
  if (cachedFd_ >= 0 && cachedFd_ != root_) ::close(cachedFd_);
  cachedFd_ = -1;
  cachedChain_.clear();
}

int OutputTree::OpenChain(const std::vector<std::string>& directories) {
  if (root_ < 0) return -1;
  if (cachedFd_ >= 0 && cachedChain_ == directories) return cachedFd_;
  ForgetChain();
  int fd = root_;
  for (const std::string& name : directories) {
    // O_NOFOLLOW: never through a symbolic link.
    const int next = OpenOrReplaceDirectoryAt(fd, name);
    if (fd != root_) ::close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  cachedChain_ = directories;
  cachedFd_ = fd;
  return fd;
}

bool OutputTree::CreateDirectories(const std::vector<std::string>& directories) {
  return OpenChain(directories) >= 0;
}

FileHandle OutputTree::CreateFile(const std::vector<std::string>& directories,
                                  const std::string& leaf) {
  int parent = OpenChain(directories);
  if (parent < 0) return nullptr;
  const int fd = CreateNewFileAt(parent, leaf);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) == 0) written_.insert(Identity(info));
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return FileHandle(file);
}

}  // namespace platform
