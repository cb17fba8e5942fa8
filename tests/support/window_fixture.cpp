/*
 * Prepares and restores the process-wide state around a main window under test: current directory,
 * quit request, toolkit, download task, install outcome and the pointers to the window. SetUp
 * makes no window; a test calls CreateWindow once it knows what the server should serve. The
 * window's loop runs on the test's own thread, inside PumpUntil and TearDown, so queued work
 * advances only while one of them is pumping.
 */
#include "tests/support/window_fixture.h"

#include <chrono>
#include <cstdlib>

#include "download/task_slots.h"
#include "install/extract_display.h"
#include "install/install_outcome.h"
#include "platform/main_window.h"
#include "platform/quit_request.h"
#include "platform/toolkit.h"
#include "tests/support/game_archive.h"
#include "ui/downloaded_program.h"
#include "ui/resource_ids.h"

namespace testing_support {

void WindowFixture::SetUp() {
  previousDirectory_ = std::filesystem::current_path();
  std::filesystem::current_path(sandbox_.path());
  int ignored = 0;
  // Takes away a quit request left by an earlier test, which QuitWith could otherwise mistake for
  // this one's.
  platform::TakeQuitRequest(ignored);
  platform::InstallToolkit(&toolkit_);
  ResetTask();
  SetInstallOutcome(InstallOutcome::kNone);
  settings_ = BuildDefaultSettings();
  settings_.registryDir = sandbox_ / "registry";
  settings_.openCommand = sandbox_ / "open.sh";
  settings_.wine = kStandInWine;
  settings_.winePrefix = sandbox_ / "prefix";
  // The started programs inherit this process's environment.
  ::setenv("STAND_IN_OPENER", settings_.openCommand.c_str(), 1);
}

void WindowFixture::TearDown() {
  if (dialog_) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A worker may be waiting on a stalled server or on a queued call, so each pass lifts the
    // stalls, asks for an abort and runs the queue. Sleeping alone could use up the whole minute.
    while ((g_downloadThread.load() || g_extractThread.load() || DownloadedProgramCheckRunning()) &&
           std::chrono::steady_clock::now() < deadline) {
      server_.faults().stallAfter = -1;
      server_.faults().stallHead = false;
      DownloadTask::Instance().abortRequested = true;
      toolkit_.RunQueuedCalls();
      toolkit_.WaitForWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    // EXPECT and not ASSERT, so that the clean-up below still runs after a failure.
    EXPECT_FALSE(g_downloadThread.load() || g_extractThread.load()) << "a worker did not end";
  }
  // The global pointers to the dialog are cleared before it is destroyed, and it is destroyed
  // while the toolkit is still installed.
  SetExtractDisplay(nullptr);
  platform::SetMainWindow(nullptr);
  dialog_.reset();
  platform::InstallToolkit(nullptr);
  int ignored = 0;
  platform::TakeQuitRequest(ignored);
  SetInstallOutcome(InstallOutcome::kNone);
  std::filesystem::current_path(previousDirectory_);
}

void WindowFixture::CreateWindow(const demo::Options& options) {
  // The server starts first because its address goes into the settings, which must be complete
  // before the task and the dialog receive them. A failed ASSERT leaves only this function, not
  // the calling test.
  ASSERT_TRUE(server_.Start(options));
  settings_.manifestUrl = server_.BaseUrl() + "/JWDownload.txt";
  settings_.activityUrl = server_.BaseUrl();
  DownloadTask::Instance().settings = TaskSettings(settings_);
  dialog_ = std::make_unique<DEZIvuravoruzOvi>(settings_);
  platform::SetMainWindow(dialog_.get());
  SetExtractDisplay(dialog_.get());
  ASSERT_TRUE(dialog_->Create());
}

platform::headless::HeadlessWindow& WindowFixture::window() {
  // The cast relies on SetUp having installed the headless toolkit, and dialog_ is null until
  // CreateWindow has run.
  return *static_cast<platform::headless::HeadlessWindow*>(dialog_->window());
}

platform::headless::HeadlessControl& WindowFixture::control(int id) {
  return *static_cast<platform::headless::HeadlessControl*>(window().GetControl(id));
}

void WindowFixture::PressStart(const std::string& directory) {
  control(IDC_DIR).Type(directory);
  window().Click(IDOK);
}

bool WindowFixture::PumpUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    window().RunPending();
    // Waits 10 ms at most, so a condition that changes without queued work is still noticed.
    toolkit_.WaitForWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
  }
  return true;
}

bool WindowFixture::FinishProgramCheck() {
  return PumpUntil([] { return !DownloadedProgramCheckRunning(); });
}

bool WindowFixture::QuitWith(int expected) {
  int code = -1;
  return platform::TakeQuitRequest(code) && code == expected;
}

}  // namespace testing_support
