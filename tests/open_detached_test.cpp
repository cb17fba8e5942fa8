/*
 * Starts a small shell script through platform::OpenDetached and learns from the files it writes
 * what the new process received. The script and the test keep step through files: "args" appears
 * once the recording is complete, the test then writes "go", and the script answers with "done"
 * and ends.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/open_detached.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WaitForFile;
using testing_support::WriteScript;

// A fixed number lets the script look for the descriptor by name under /proc.
constexpr int kInheritedFd = 200;

// An opener that records its arguments, its directory and whether our file
// descriptor reached it, then waits for the test's "go" before it ends.
std::string MakeRecorder(const Sandbox& box) {
  const std::string script = box / "recorder";
  const std::string dir = box.path().string();
  // The arguments are written to a temporary name and renamed last, so once "args" exists, "cwd"
  // and "fd" are complete as well.
  WriteScript(script,
              "printf '%s\\n' \"$#\" \"$@\" > '" + dir + "/args.tmp'\n"
              "pwd > '" + dir + "/cwd'\n"
              "if [ -e /proc/$$/fd/" + std::to_string(kInheritedFd) + " ]; then echo open; "
              "else echo closed; fi > '" + dir + "/fd'\n"
              "mv '" + dir + "/args.tmp' '" + dir + "/args'\n"
              "while [ ! -e '" + dir + "/go' ]; do sleep 0.01; done\n"
              "touch '" + dir + "/done'");
  return script;
}

TEST(OpenDetached, PassesThePathAsOneArgumentWithoutWaiting) {
  Sandbox box;
  const std::string script = MakeRecorder(box);
  const std::string workDir = box / "工作 目录";
  // If a shell ran the command substitution, "pwned" would appear in the working directory, which
  // is checked below.
  fs::create_directories(workDir);
  // A shell would split, expand or run parts of this; the program must see it whole.
  const std::string target = workDir + "/setup $(touch pwned); `id` \"x\" 'y' *.exe";
  const int fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  // A descriptor made by dup2 is not close-on-exec, so the script sees it as closed only if
  // OpenDetached keeps it from the child.
  ASSERT_EQ(::dup2(fd, kInheritedFd), kInheritedFd);

  ASSERT_TRUE(platform::OpenDetached(script, target, workDir));
  ::close(kInheritedFd);
  ::close(fd);

  ASSERT_TRUE(WaitForFile(box / "args", 30));
  // The script cannot finish before "go" is written further down, so a call that waited for it
  // would never return.
  EXPECT_FALSE(fs::exists(box / "done"));  // it is still waiting for us: we did not wait for it
  EXPECT_EQ(ReadFile(box / "args"), "1\n" + target + "\n");
  EXPECT_EQ(ReadFile(box / "cwd"), workDir + "\n");
  EXPECT_EQ(ReadFile(box / "fd"), "closed\n");
  EXPECT_FALSE(fs::exists(workDir + "/pwned"));
  testing_support::WriteFile(box / "go", "");
  EXPECT_TRUE(WaitForFile(box / "done", 30));
}

TEST(OpenDetached, FailsWhenNothingCanBeStarted) {
  Sandbox box;
  const std::string script = MakeRecorder(box);
  EXPECT_FALSE(platform::OpenDetached(box / "no-such-program", "/tmp/x", ""));
  // Here the program exists and only the working directory is missing; that alone must make the
  // call fail.
  EXPECT_FALSE(platform::OpenDetached(script, "/tmp/x", box / "no-such-dir"));
  EXPECT_FALSE(platform::OpenDetached("   ", "/tmp/x", ""));
  EXPECT_FALSE(fs::exists(box / "args"));
}

TEST(OpenDetached, PassesTheCommandsFixedArgumentsFirst) {
  Sandbox box;
  const std::string script = MakeRecorder(box);
  // The command is split at spaces, and the double space before -q must not produce an empty
  // argument: two options and the address make 3. The address goes in whole, with its "&" intact.
  ASSERT_TRUE(platform::OpenDetached(script + " --new-window  -q", "http://127.0.0.1:1/page?a=1&b=2", ""));
  ASSERT_TRUE(WaitForFile(box / "args", 30));
  EXPECT_EQ(ReadFile(box / "args"), "3\n--new-window\n-q\nhttp://127.0.0.1:1/page?a=1&b=2\n");
  EXPECT_EQ(ReadFile(box / "cwd"), fs::current_path().string() + "\n");
  testing_support::WriteFile(box / "go", "");
  EXPECT_TRUE(WaitForFile(box / "done", 30));
}

}  // namespace
