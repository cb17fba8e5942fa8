// The main window on the headless toolkit as the application runs it: the
// application's main window and extraction display, against the demo server,
// in a sandbox that is the current directory, with settings that keep the
// install record and the open command in the sandbox. Tests drive it as a user would
// and run its loop (queued calls of workers, due timers) with PumpUntil.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "platform/headless/headless_control.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/headless/headless_window.h"
#include "tests/support/sandbox.h"
#include "tests/support/task_fixture.h"
#include "tools/demo_server/demo_server.h"
#include "ui/main_dialog.h"

namespace testing_support {

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  // Waits for the workers to end before the window goes.
  void TearDown() override;

  // Serves `options`, points the settings at the server, hands them to the
  // task and the window, and initialises the window.
  void CreateWindow(const demo::Options& options);

  platform::headless::HeadlessWindow& window();
  platform::headless::HeadlessControl& control(int id);
  // Types `directory` into the field and clicks Start.
  void PressStart(const std::string& directory);
  // Runs the window's loop until `condition` holds; false after a generous minute.
  bool PumpUntil(const std::function<bool()>& condition);
  // Runs the window's loop until a program's signature check has handed back
  // its verdict; false after a generous minute.
  bool FinishProgramCheck();
  // Takes the quit request: true when there was one with `expected`.
  bool QuitWith(int expected);

  Sandbox sandbox_;
  std::filesystem::path previousDirectory_;
  platform::headless::HeadlessToolkit toolkit_;
  demo::Server server_;
  Settings settings_;
  MessageRecorder messages_;
  std::unique_ptr<DEZIvuravoruzOvi> dialog_;
};

}  // namespace testing_support
