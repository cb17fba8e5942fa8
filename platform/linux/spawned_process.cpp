#include "platform/linux/spawned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/linux/unique_fd.h"

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kErrorTailBytes = 2048;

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

// The program is not waited for, but its exit status must still be collected or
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

// Our environment with each "NAME=VALUE" of `changes` in place of NAME.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name = nameOf(*entry);
    bool replaced = false;
    for (const std::string& change : changes) replaced = replaced || nameOf(change) == name;
    if (!replaced) result.emplace_back(*entry);
  }
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// `errorFd`, when not -1, becomes the program's standard error and /dev/null
// its standard output.
pid_t Spawn(std::vector<std::string> arguments, const std::string& workDir, const std::vector<std::string>& environment,
            int errorFd) {
  if (arguments.empty()) return -1;
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok() || !MakeIndependent(attributes.get())) return -1;
  if (errorFd >= 0 && (posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0) != 0 ||
                       posix_spawn_file_actions_adddup2(actions.get(), errorFd, 2) != 0)) {
    return -1;
  }
  // Our open files (the partial download, the one-copy lock) are not the
  // program's: a launcher holding the lock would keep the next start out.
  if (posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) return -1;
  if (!workDir.empty() && posix_spawn_file_actions_addchdir_np(actions.get(), workDir.c_str()) != 0) return -1;
  std::vector<std::string> variables = ChangedEnvironment(environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(variables);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), envp.data()) != 0) return -1;
  return pid;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& arguments, const std::string& workDir,
                   const std::vector<std::string>& environment) {
  const pid_t pid = Spawn(arguments, workDir, environment, -1);
  if (pid <= 0) return false;
  ReapInBackground(pid);
  return true;
}

ProcessResult RunAndWait(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         double seconds) {
  ProcessResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  UniqueFd readEnd(pipeFds[0]);
  UniqueFd writeEnd(pipeFds[1]);
  const pid_t pid = Spawn(arguments, std::string(), environment, writeEnd.get());
  writeEnd = UniqueFd();
  if (pid <= 0) return result;
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Read until the pipe closes (a server the program left running may keep it
  // open: its exit ends the wait too), keeping the tail only.
  bool pipeOpen = true;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    if (!pipeOpen) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pollfd wait{readEnd.get(), POLLIN, 0};
    if (::poll(&wait, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      pipeOpen = false;
      continue;
    }
    result.errorTail.append(buffer, static_cast<std::size_t>(got));
    if (result.errorTail.size() > kErrorTailBytes) {
      result.errorTail.erase(0, result.errorTail.size() - kErrorTailBytes);
    }
  }
  while (!result.errorTail.empty() && (result.errorTail.back() == '\n' || result.errorTail.back() == '\r')) {
    result.errorTail.pop_back();
  }
  return result;
}

}  // namespace platform
