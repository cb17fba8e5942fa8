// The one-copy guard, with real processes of one executable.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"
#include "tools/demo_server/demo_server.h"

namespace {

using testing_support::ReadFile;

constexpr char kSecondCopy[] = "请不要多开下载器";

// One started copy of the probe program.
class Copy {
 public:
  // `runtimeDir`: the copy's XDG_RUNTIME_DIR; empty for none, and so /tmp.
  Copy(const testing_support::Sandbox& sandbox, const std::string& name, const std::string& manifestUrl,
       const std::string& runtimeDir = std::string())
      : marker_(sandbox / (name + ".started")), errors_(sandbox / (name + ".err")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string manifestSetting = "ORVANE_MANIFEST_URL=" + manifestUrl;
    std::string activitySetting = "ORVANE_ACTIVITY_URL=http://127.0.0.1:1";
    std::string home = "HOME=/tmp";
    std::string runtime = "XDG_RUNTIME_DIR=" + runtimeDir;
    // The identifier goes into the sandbox, not the machine's /tmp.
    std::string data = "XDG_DATA_HOME=" + sandbox.path().string();
    std::vector<char*> environment = {manifestSetting.data(), activitySetting.data(), home.data(), data.data()};
    if (!runtimeDir.empty()) environment.push_back(runtime.data());
    environment.push_back(nullptr);
    std::string program = ORVANE_APP_PROBE;
    char* arguments[] = {program.data(), marker_.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Copy() { End(); }

  // Waits until the copy has passed or failed the guard.
  bool Guarded() { return testing_support::WaitForFile(marker_, 30); }
  bool Refused() { return ReadFile(errors_).find(kSecondCopy) != std::string::npos; }
  // Waits for the copy to end by itself; its exit code, -1 on a signal.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Wait();
  }

 private:
  std::string marker_;
  std::string errors_;
  pid_t pid_ = -1;
};

// Both the plain refusal and the rule that a refused copy still counts, in
// one test: every copy of the probe shares the one lock.
TEST(InstanceGuardTest, ASecondCopyIsRefusedWhileAnyOtherLives) {
  testing_support::Sandbox sandbox;
  demo::Server server;
  demo::Options options;
  options.virtualSize = 1000;
  ASSERT_TRUE(server.Start(options));
  const std::string manifest = server.BaseUrl() + "/JWDownload.txt";

  Copy first(sandbox, "first", manifest);
  ASSERT_TRUE(first.Guarded());
  EXPECT_FALSE(first.Refused());

  // Refused: the message, then the window ends at once with code 1.
  Copy second(sandbox, "second", manifest);
  ASSERT_TRUE(second.Guarded());
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_TRUE(second.Refused());

  // A refused copy that is still alive keeps counting after the first ends.
  server.faults().stallManifest = true;
  Copy stalled(sandbox, "stalled", manifest);
  ASSERT_TRUE(stalled.Guarded());
  EXPECT_TRUE(stalled.Refused());
  first.End();
  Copy third(sandbox, "third", manifest);
  ASSERT_TRUE(third.Guarded());
  EXPECT_TRUE(third.Refused());
  third.End();
  stalled.End();

  // With every copy gone, a start is accepted again.
  Copy fourth(sandbox, "fourth", manifest);
  ASSERT_TRUE(fourth.Guarded());
  EXPECT_FALSE(fourth.Refused());
  fourth.End();
  server.faults().stallManifest = false;
}

// The lock files of the copies that use `runtimeDir`, ending in `suffix`.
std::vector<std::string> LockFiles(const std::string& runtimeDir, const std::string& suffix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(runtimeDir)) {
    const std::string path = entry.path().string();
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      found.push_back(path);
    }
  }
  return found;
}

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(runtime_);
    ASSERT_TRUE(server_.Start(options_));
    // A first copy leaves the lock files behind when it ends.
    Copy first(sandbox_, "first", Manifest(), runtime_);
    ASSERT_TRUE(first.Guarded());
    first.End();
    ASSERT_EQ(LockFiles(runtime_, ".lock").size(), 1u);
    ASSERT_EQ(LockFiles(runtime_, ".gate").size(), 1u);
  }
  std::string Manifest() const { return server_.BaseUrl() + "/JWDownload.txt"; }

  testing_support::Sandbox sandbox_;
  const std::string runtime_ = sandbox_ / "run";
  demo::Options options_ = [] {
    demo::Options options;
    options.virtualSize = 1000;
    return options;
  }();
  demo::Server server_;
};

// Someone else's file under our name, locked by them, must not lock us out.
TEST_F(LockFileTest, AFileOfAnotherOwnerIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string presence = LockFiles(runtime_, ".lock")[0];
  ASSERT_EQ(::chown(presence.c_str(), 65534, 65534), 0);
  const int held = ::open(presence.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);

  Copy copy(sandbox_, "second", Manifest(), runtime_);
  ASSERT_TRUE(copy.Guarded());
  EXPECT_FALSE(copy.Refused());
  ::close(held);
}

// A gate that another process keeps shut delays a start, but not for ever.
TEST_F(LockFileTest, AGateHeldForeverDelaysTheStartOnlyBriefly) {
  const int gate = ::open(LockFiles(runtime_, ".gate")[0].c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(gate, 0);
  ASSERT_EQ(::flock(gate, LOCK_EX), 0);

  Copy copy(sandbox_, "second", Manifest(), runtime_);
  EXPECT_TRUE(copy.Guarded());
  EXPECT_FALSE(copy.Refused());
  ::close(gate);
}

}  // namespace

