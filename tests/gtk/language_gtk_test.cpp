// The real window in the player's language, under the test's X server: the
// program started in an English and in a Chinese locale, its window found by
// the title the window manager is told.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/game_archive.h"
#include "tests/support/made_locales.h"
#include "tests/support/sandbox.h"
#include "tools/demo_server/demo_server.h"

namespace {

namespace fs = std::filesystem;

struct WindowLanguageCase {
  const char* name;
  const char* lang;
  const char* title;      // the window's title in that language
  const char* notTitle;   // the other language's
};

std::ostream& operator<<(std::ostream& out, const WindowLanguageCase& value) { return out << value.name; }

// Whether a visible window has exactly `title`.
bool WindowTitled(const std::string& title) {
  return std::system(("xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1").c_str()) == 0;
}

bool WaitForWindow(const std::string& title) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!WindowTitled(title)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class WindowLanguageTest : public ::testing::TestWithParam<WindowLanguageCase> {};

TEST_P(WindowLanguageTest, TheWindowIsTitledInTheLocalesLanguage) {
  ASSERT_FALSE(testing_support::MadeLocales().empty())
      << "localedef could not make en_US.UTF-8 and zh_CN.UTF-8 (is the locales package installed?)";
  testing_support::Sandbox sandbox;
  for (const char* dir : {"cwd", "Desktop", "run", "home"}) fs::create_directories(sandbox / dir);
  testing_support::WriteScript(sandbox / "open.sh", "exit 0\n");
  demo::Server server;
  demo::Options options;
  options.virtualSize = 1000;
  ASSERT_TRUE(server.Start(options));
  auto environment = testing_support::ProgramEnvironment(server.BaseUrl(), sandbox.path().string());
  for (const auto& [name, value] : testing_support::LanguageEnvironment(GetParam().lang, "")) {
    environment[name] = value;
  }
  testing_support::ChildProcess program({ORVANE_DOWNLOADER}, environment, sandbox / "cwd", sandbox / "out",
                                        sandbox / "err");
  ASSERT_TRUE(program.started());
  EXPECT_TRUE(WaitForWindow(GetParam().title)) << testing_support::ReadFile(sandbox / "err");
  EXPECT_FALSE(WindowTitled(GetParam().notTitle));
  program.Kill();
}

INSTANTIATE_TEST_SUITE_P(Locales, WindowLanguageTest,
                         ::testing::Values(WindowLanguageCase{"english", "en_US.UTF-8", "Orvane Downloader",
                                                              "Orvane下载器"},
                                           WindowLanguageCase{"chinese", "zh_CN.UTF-8", "Orvane下载器",
                                                              "Orvane Downloader"}),
                         [](const ::testing::TestParamInfo<WindowLanguageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
