#include "platform/open_detached.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <system_error>
#include <thread>
#include <vector>

#include "platform/open_command.h"

extern char** environ;

namespace platform {
namespace {

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// The started program lives on its own, as if the user had started it: its own
// session (closing the terminal we were started from does not end it), every
// signal at its default and none blocked (an ignored SIGPIPE would otherwise
// be inherited through exec).
bool MakeIndependent(posix_spawnattr_t* attributes) {
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  return posix_spawnattr_setsigmask(attributes, &none) == 0 &&
         posix_spawnattr_setsigdefault(attributes, &all) == 0 &&
         posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETSID) == 0;
}

// The opener is not waited for, but its exit status must still be collected or
// it stays behind as a zombie for the rest of our run.
void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

bool OpenDetached(const std::string& command, const std::string& target,
                  const std::string& workDir) {
  std::vector<std::string> words = OpenCommandArguments(command, target);
  if (words.empty()) return false;

  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok() || !MakeIndependent(attributes.get())) return false;
  // Our open files (the partial download, the one-copy lock) are not the
  // program's: a launcher holding the lock would keep the next start out.
  if (posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) return false;
  if (!workDir.empty() && posix_spawn_file_actions_addchdir_np(actions.get(), workDir.c_str()) != 0) {
    return false;
  }
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ) != 0) return false;
  ReapInBackground(pid);
  return true;
}

}  // namespace platform
