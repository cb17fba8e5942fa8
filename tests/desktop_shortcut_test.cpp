#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/launcher_shortcut.h"
#include "platform/desktop_shortcut.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

// Points HOME and the XDG variables into a sandbox for one test.
class DesktopFixture {
 public:
  DesktopFixture() {
    home_ = box_ / "home";
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (box_ / "config").c_str(), 1);
    ::unsetenv("XDG_DESKTOP_DIR");
  }
  ~DesktopFixture() {
    if (savedHome_) {
      ::setenv("HOME", savedHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DESKTOP_DIR");
  }

  void WriteUserDirs(const std::string& text) {
    fs::create_directories(box_ / "config");
    WriteFile(box_ / "config/user-dirs.dirs", text);
  }

  const Sandbox& box() const { return box_; }
  const std::string& home() const { return home_; }

 private:
  std::optional<std::string> savedHome_ =
      std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
  Sandbox box_;
  std::string home_;
};

struct LookupCase {
  const char* name;
  const char* environment;  // XDG_DESKTOP_DIR, relative to the sandbox; null: unset
  const char* userDirs;     // content of the user-dirs file; null: no file
  const char* created;      // directory made in the sandbox before the lookup; null: none
  const char* expected;     // the desktop relative to the sandbox; null: none
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

class DesktopLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DesktopLookup, FollowsTheXdgRules) {
  const LookupCase& c = GetParam();
  DesktopFixture fixture;
  const std::string root = fixture.box().path().string();
  if (c.environment != nullptr) ::setenv("XDG_DESKTOP_DIR", (root + c.environment).c_str(), 1);
  if (c.userDirs != nullptr) fixture.WriteUserDirs(c.userDirs);
  if (c.created != nullptr) fs::create_directories(root + c.created);
  std::string dir;
  ASSERT_EQ(platform::FindDesktopDirectory(dir), c.expected != nullptr);
  if (c.expected != nullptr) {
    EXPECT_EQ(dir, root + c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopLookup,
    ::testing::Values(
        LookupCase{"home_desktop", nullptr, nullptr, "/home/Desktop", "/home/Desktop"},
        LookupCase{"environment_first", "/elsewhere", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n",
                   "/elsewhere", "/elsewhere"},
        LookupCase{"user_dirs_home_relative", nullptr,
                   "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                   "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n",
                   "/home/桌面", "/home/桌面"},
        LookupCase{"user_dirs_last_line_wins", nullptr,
                   "XDG_DESKTOP_DIR=\"$HOME/old\"\nXDG_DESKTOP_DIR=\"$HOME/new\"\n", "/home/new",
                   "/home/new"},
        LookupCase{"user_dirs_escaped_quote", nullptr,
                   "XDG_DESKTOP_DIR=\"$HOME/my \\\"desk\\\"\"\n", "/home/my \"desk\"",
                   "/home/my \"desk\""},
        LookupCase{"named_but_missing", nullptr, "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n",
                   "/home/Desktop", nullptr},
        LookupCase{"no_desktop_at_all", nullptr, nullptr, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The shortcut started as a desktop starts it (gio launch reads the entry with
// the desktop entry rules), with a recording script as the open command.
struct LaunchCase {
  const char* name;
  const char* installDir;      // below the sandbox
  const char* fixedArguments;  // after the script in the open command
  std::vector<std::string> expectedArguments;  // what the script sees before the launcher
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

class LaunchedShortcut : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchedShortcut, OpensTheLauncherInTheInstallDirectory) {
  const LaunchCase& c = GetParam();
  DesktopFixture fixture;
  const Sandbox& box = fixture.box();
  const std::string desktop = fixture.home() + "/Desktop";
  fs::create_directories(desktop);
  const std::string installDir = box / "games" + c.installDir;
  fs::create_directories(installDir);
  const std::string marker = box / "opened";
  // Arguments one a line, then the working directory; renamed into place so
  // that it is never read half written.
  testing_support::WriteScript(box / "open.sh", "printf '%s\\n' \"$@\" \"$PWD\" > '" + marker + ".tmp' && mv '" +
                                                    marker + ".tmp' '" + marker + "'");

  ASSERT_TRUE(CreateLauncherShortcut(installDir, "RODudirade.exe", box / "open.sh" + c.fixedArguments));
  testing_support::ChildProcess gio({"/usr/bin/gio", "launch", desktop + "/Orvane2.desktop"}, {},
                                    box.path().string(), box / "gio.out", box / "gio.err");
  ASSERT_EQ(gio.Wait(), 0) << ReadFile(box / "gio.err");

  ASSERT_TRUE(testing_support::WaitForFile(marker, 10));
  std::string expected;
  for (const std::string& argument : c.expectedArguments) expected += argument + "\n";
  expected += installDir + "/RODudirade.exe\n" + installDir + "\n";
  EXPECT_EQ(ReadFile(marker), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchedShortcut,
    ::testing::Values(
        LaunchCase{"plain", "/Orvane2", "", {}},
        LaunchCase{"spaces_and_chinese", "/My Games/游戏 目录/Orvane2国际版", "", {}},
        // Quotes, shell characters, a tab, and what would otherwise be field codes.
        LaunchCase{"shell_and_field_characters", "/a$b\"c`d\\e%f%%u'g;h&(i)*?~#<>|\tj", "", {}},
        LaunchCase{"open_command_with_fixed_arguments", "/My Games/Orvane2国际版", "  --new-window -q",
                   {"--new-window", "-q"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry's icon: the picture the game puts beside its launcher, else the
// downloader's own.
struct IconCase {
  const char* name;
  const char* besideLauncher;  // a file put in the install directory; "" none
  bool itsOwn;                 // the icon is that file
};

void PrintTo(const IconCase& c, std::ostream* out) { *out << c.name; }

class ShortcutIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(ShortcutIcon, IsTheLaunchersPictureElseTheDownloaders) {
  DesktopFixture fixture;
  const std::string desktop = fixture.home() + "/Desktop";
  fs::create_directories(desktop);
  const std::string installDir = fixture.box() / "games/Orvane2国际版";
  fs::create_directories(installDir);
  const std::string picture = installDir + "/" + GetParam().besideLauncher;
  if (*GetParam().besideLauncher != '\0') WriteFile(picture, "picture");

  ASSERT_TRUE(CreateLauncherShortcut(installDir, "RODudirade.exe", "xdg-open"));
  const std::string entry = ReadFile(desktop + "/Orvane2.desktop");
  const std::string icon = GetParam().itsOwn ? picture : std::string(kDownloaderIcon);
  EXPECT_NE(entry.find("\nIcon=" + icon + "\n"), std::string::npos) << entry;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutIcon,
                         ::testing::Values(IconCase{"none", "", false}, IconCase{"png", "RODudirade.png", true},
                                           IconCase{"ico", "RODudirade.ico", true},
                                           IconCase{"another_name", "Other.png", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopShortcut, ReplacesAnOldEntryAndMarksItExecutable) {
  DesktopFixture fixture;
  const std::string desktop = fixture.home() + "/Desktop";
  fs::create_directories(desktop);
  WriteFile(desktop + "/Orvane2.desktop", "[Desktop Entry]\nExec=/old/launcher\n");
  ::chmod((desktop + "/Orvane2.desktop").c_str(), 0600);

  ASSERT_TRUE(CreateLauncherShortcut("/games/Orvane2国际版", "RODudirade.exe", "xdg-open"));
  const std::string entry = ReadFile(desktop + "/Orvane2.desktop");
  EXPECT_EQ(entry.find("/old/launcher"), std::string::npos) << entry;
  EXPECT_NE(entry.find("/games/Orvane2国际版/RODudirade.exe"), std::string::npos) << entry;
  const fs::perms perms = fs::status(desktop + "/Orvane2.desktop").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  int entries = 0;
  for ([[maybe_unused]] const auto& each : fs::directory_iterator(desktop)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(DesktopShortcut, NoDesktopDirectoryNoShortcut) {
  DesktopFixture fixture;
  EXPECT_FALSE(CreateLauncherShortcut("/games/Orvane2国际版", "RODudirade.exe", "xdg-open"));
  EXPECT_FALSE(fs::exists(fixture.home() + "/Desktop"));
}

TEST(DesktopShortcut, RefusesPathsADesktopEntryCannotHold) {
  DesktopFixture fixture;
  fs::create_directories(fixture.home() + "/Desktop");
  EXPECT_FALSE(CreateLauncherShortcut(std::string("/games/a\x01" "b"), "RODudirade.exe", "xdg-open"));
  EXPECT_FALSE(CreateLauncherShortcut("/games/Orvane2国际版", "RODudirade.exe", "   "));
  EXPECT_FALSE(fs::exists(fixture.home() + "/Desktop/Orvane2.desktop"));
}

}  // namespace
