#include "platform/open_detached.h"

#include <spawn.h>
#include <sys/wait.h>

#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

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
  std::vector<std::string> words;
  std::istringstream split(command);
  for (std::string word; split >> word;) words.push_back(word);
  if (words.empty()) return false;
  words.push_back(target);

  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  if (!actions.ok()) return false;
  if (!workDir.empty() && posix_spawn_file_actions_addchdir_np(actions.get(), workDir.c_str()) != 0) {
    return false;
  }
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0) return false;
  ReapInBackground(pid);
  return true;
}

}  // namespace platform
