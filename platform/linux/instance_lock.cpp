#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/unique_fd.h"

namespace platform {
namespace {

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(length));
}

// FNV-1a: a stable name for the executable's lock files.
std::uint64_t HashPath(const std::string& text) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string LockDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && *runtime == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
    return runtime;
  }
  return "/tmp";
}

int OpenLockFile(const std::string& path) {
  // O_NOFOLLOW: in a shared /tmp another user must not point us at a file of theirs.
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

bool ClaimSoleInstance() {
  char name[64];
  std::snprintf(name, sizeof(name), "/orvane-%016llx",
                static_cast<unsigned long long>(HashPath(ExecutablePath())));
  const std::string base = LockDirectory() + name;

  // Every process of the executable holds a shared lock on the presence file
  // for its whole life, so the file is locked while any of them lives, refused
  // copies included. The gate serialises the test-and-join of two copies that
  // start at the same moment.
  UniqueFd presence(OpenLockFile(base + ".lock"));
  UniqueFd gate(OpenLockFile(base + ".gate"));
  if (presence.get() < 0 || gate.get() < 0) {
    // Without a lock file nothing can be told; refusing would lock the user
    // out of the program for good, so the start goes on.
    return true;
  }
  int gateResult;
  do {
    gateResult = ::flock(gate.get(), LOCK_EX);
  } while (gateResult != 0 && errno == EINTR);
  if (gateResult != 0) return true;
  const bool alone = ::flock(presence.get(), LOCK_EX | LOCK_NB) == 0;
  // Under the gate, the drop from exclusive to shared cannot let anyone in.
  ::flock(presence.get(), LOCK_SH);
  ::flock(gate.get(), LOCK_UN);
  // Kept open until the process ends; the kernel drops the lock with it.
  presence.release();
  return alone;
}

}  // namespace platform
