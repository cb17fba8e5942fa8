/*
 * Checks the desktop shortcut made for an installed game: which desktop directory is found, what
 * the entry holds and starts, and which icon it names. A DesktopFixture first points the process
 * environment into its sandbox; a test then lays out directories and files there, calls the code
 * under test and reads back what landed on disk. The environment is shared by the whole process,
 * so the fixture must exist before the lookup or the shortcut call, and two such tests cannot run
 * at once in one process. Some tests also run gio, windres and gcc from /usr/bin.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/launcher_shortcut.h"
#include "platform/desktop_shortcut.h"
#include "platform/pe_icon.h"
#include "tests/support/child_process.h"
#include "tests/support/icon_pe.h"
#include "tests/support/minimal_pe.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

// What completion hands the shortcut on Linux: this program, to play the game.
std::vector<std::string> PlayCommand(const std::string& installDir) {
  // One argument per element, with no quoting: the entry writer has to add that, as
  // ReplacesAnOldEntryAndMarksItExecutable expects.
  return {"/usr/bin/orvane-downloader", "--play", installDir};
}

// Points HOME and the XDG variables into a sandbox for one test.
class DesktopFixture {
 public:
  // Makes the home directory but no Desktop in it, so each test decides whether a desktop exists.
  // XDG_DESKTOP_DIR is cleared because a value from the session running the tests would win over
  // the home directory set here.
  DesktopFixture() {
    home_ = box_ / "home";
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (box_ / "config").c_str(), 1);
    ::unsetenv("XDG_DESKTOP_DIR");
  }
  // HOME gets its earlier value back, or is unset again if it had none. The two XDG variables are
  // left unset for whatever runs next in the process.
  ~DesktopFixture() {
    if (savedHome_) {
      ::setenv("HOME", savedHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DESKTOP_DIR");
  }

  // The text is written as given: $HOME in it stays literal, for the lookup to expand. The file
  // sits under the XDG_CONFIG_HOME set by the constructor, which does not create that directory.
  void WriteUserDirs(const std::string& text) {
    fs::create_directories(box_ / "config");
    WriteFile(box_ / "config/user-dirs.dirs", text);
  }

  const Sandbox& box() const { return box_; }
  const std::string& home() const { return home_; }

 private:
  // Runs before the constructor body, so it sees HOME before it is overwritten. The value is
  // copied into a string because the pointer from getenv may not survive a later setenv; nullopt
  // keeps an unset HOME apart from an empty one.
  std::optional<std::string> savedHome_ =
      std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
  Sandbox box_;
  std::string home_;
};

// Paths here start with a slash because they are appended directly to the sandbox root. What is
// created and what is expected are separate, so that a case can name a directory that is not
// there.
struct LookupCase {
  const char* name;
  const char* environment;  // XDG_DESKTOP_DIR, relative to the sandbox; null: unset
  const char* userDirs;     // content of the user-dirs file; null: no file
  const char* created;      // directory made in the sandbox before the lookup; null: none
  const char* expected;     // the desktop relative to the sandbox; null: none
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in a failure; without
// it the struct would be dumped as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

class DesktopLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DesktopLookup, FollowsTheXdgRules) {
  const LookupCase& c = GetParam();
  DesktopFixture fixture;
  const std::string root = fixture.box().path().string();
  // Has to come after the fixture, whose constructor unsets this variable.
  if (c.environment != nullptr) ::setenv("XDG_DESKTOP_DIR", (root + c.environment).c_str(), 1);
  if (c.userDirs != nullptr) fixture.WriteUserDirs(c.userDirs);
  if (c.created != nullptr) fs::create_directories(root + c.created);
  std::string dir;
  // A null expectation means the lookup must return false; what it leaves in dir is then not
  // checked.
  ASSERT_EQ(platform::FindDesktopDirectory(dir), c.expected != nullptr);
  if (c.expected != nullptr) {
    EXPECT_EQ(dir, root + c.expected);
  }
}

// In named_but_missing the user-dirs file names a directory that was not made while Desktop does
// exist: the lookup must fail, not fall back to Desktop. In user_dirs_last_line_wins only "new"
// exists, so taking the first line would fail. In user_dirs_escaped_quote the file holds a
// backslash before each inner quote, and the directory name has the quotes alone.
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
// the desktop entry rules), with a recording script in the program's place.
struct LaunchCase {
  const char* name;
  const char* installDir;  // below the sandbox
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

class LaunchedShortcut : public ::testing::TestWithParam<LaunchCase> {};

// The script records what it was given, so a fault in quoting, escaping or the working directory
// shows up as a difference in the marker file.
TEST_P(LaunchedShortcut, OpensTheLauncherInTheInstallDirectory) {
  const LaunchCase& c = GetParam();
  DesktopFixture fixture;
  const Sandbox& box = fixture.box();
  const std::string desktop = fixture.home() + "/Desktop";
  fs::create_directories(desktop);
  // The division binds before the plus, so "/Orvane2" gives games/Orvane2 below the sandbox.
  const std::string installDir = box / "games" + c.installDir;
  fs::create_directories(installDir);
  const std::string marker = box / "opened";
  // Arguments one a line, then the working directory; renamed into place so
  // that it is never read half written.
  testing_support::WriteScript(box / "open.sh", "printf '%s\\n' \"$@\" \"$PWD\" > '" + marker + ".tmp' && mv '" +
                                                    marker + ".tmp' '" + marker + "'");

  ASSERT_TRUE(CreateLauncherShortcut(installDir, "RODudirade.exe", {box / "open.sh", "--play", installDir}));
  // gio itself starts in the sandbox root, so the script can only report the install directory as
  // its working directory if the entry sets it.
  testing_support::ChildProcess gio({"/usr/bin/gio", "launch", desktop + "/Orvane2.desktop"}, {},
                                    box.path().string(), box / "gio.out", box / "gio.err");
  ASSERT_EQ(gio.Wait(), 0) << ReadFile(box / "gio.err");

  // gio may exit before the program it launched has finished, so its status alone does not mean
  // the marker is there.
  ASSERT_TRUE(testing_support::WaitForFile(marker, 10));
  // Three lines: the option, the install directory as an argument, and the same directory as the
  // working directory.
  EXPECT_EQ(ReadFile(marker), "--play\n" + installDir + "\n" + installDir + "\n");
}

// The last directory name really contains "%f" and "%%u". An unescaped entry would lose the first
// as a field code and shrink the double percent to one, so the recorded path would differ from the
// directory made.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchedShortcut,
    ::testing::Values(
        LaunchCase{"plain", "/Orvane2"},
        LaunchCase{"spaces_and_chinese", "/My Games/游戏 目录/Orvane2国际版"},
        // Quotes, shell characters, a tab, and what would otherwise be field codes.
        LaunchCase{"shell_and_field_characters", "/a$b\"c`d\\e%f%%u'g;h&(i)*?~#<>|\tj"}),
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

// No launcher program is written here, so there is no embedded icon to take and the choice is only
// between a picture file and the downloader's icon.
TEST_P(ShortcutIcon, IsTheLaunchersPictureElseTheDownloaders) {
  DesktopFixture fixture;
  const std::string desktop = fixture.home() + "/Desktop";
  fs::create_directories(desktop);
  const std::string installDir = fixture.box() / "games/Orvane2国际版";
  fs::create_directories(installDir);
  const std::string picture = installDir + "/" + GetParam().besideLauncher;
  if (*GetParam().besideLauncher != '\0') WriteFile(picture, "picture");

  ASSERT_TRUE(CreateLauncherShortcut(installDir, "RODudirade.exe", PlayCommand(installDir)));
  const std::string entry = ReadFile(desktop + "/Orvane2.desktop");
  const std::string icon = GetParam().itsOwn ? picture : std::string(kDownloaderIcon);
  // The newlines on both sides make this match a whole line, not part of a longer path or of
  // another key.
  EXPECT_NE(entry.find("\nIcon=" + icon + "\n"), std::string::npos) << entry;
}

// Only a picture with the launcher's base name counts: RODudirade.png and RODudirade.ico are used,
// Other.png is passed over.
INSTANTIATE_TEST_SUITE_P(Cases, ShortcutIcon,
                         ::testing::Values(IconCase{"none", "", false}, IconCase{"png", "RODudirade.png", true},
                                           IconCase{"ico", "RODudirade.ico", true},
                                           IconCase{"another_name", "Other.png", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The icon inside the launcher, when no picture stands beside it: its
// largest image as a file of the install directory, else the downloader's.
struct TakenIconCase {
  const char* name;
  // A function, so the bytes are built inside the test that needs them.
  std::function<std::string()> launcher;  // the launcher's bytes
  const char* besideLauncher;              // a picture put beside it; "" none
  const char* iconFile;                    // the file Icon= names in the install directory; "" the downloader's
  // Called only when iconFile is not empty; the other cases leave it null, and calling it then
  // would throw.
  std::function<std::string()> content;    // what that file holds
};

void PrintTo(const TakenIconCase& c, std::ostream* out) { *out << c.name; }

class TakenIcon : public ::testing::TestWithParam<TakenIconCase> {};

// The larger image comes second, so taking the first one in the group would fail the test.
std::string PngAndDib() {
  return testing_support::PeWithIcon({{testing_support::IconBitmap(32, 32, 0xff102030), 32, 32, 32, 1},
                                      {testing_support::PngImage(128, 128, 0xe8c35aff), 128, 128, 32, 2}})
      .image;
}

// Bitmaps only, again with the larger one second: 48 pixels must win over 16.
std::string DibOnly() {
  return testing_support::PeWithIcon({{testing_support::IconBitmap(16, 16, 0xff0000ff), 16, 16, 32, 1},
                                      {testing_support::IconBitmap(48, 48, 0xff00ff00), 48, 48, 32, 2}})
      .image;
}

TEST_P(TakenIcon, IsTheLaunchersLargestImage) {
  const TakenIconCase& c = GetParam();
  DesktopFixture fixture;
  const std::string desktop = fixture.home() + "/Desktop";
  fs::create_directories(desktop);
  const std::string installDir = fixture.box() / "games/Orvane2国际版";
  fs::create_directories(installDir);
  WriteFile(installDir + "/RODudirade.exe", c.launcher());
  if (*c.besideLauncher != '\0') WriteFile(installDir + "/" + c.besideLauncher, "picture");

  ASSERT_TRUE(CreateLauncherShortcut(installDir, "RODudirade.exe", PlayCommand(installDir)));
  const std::string entry = ReadFile(desktop + "/Orvane2.desktop");
  // Later assignments override earlier ones: the downloader's icon, then a picture beside the
  // launcher, then a file taken from inside it. No case sets both of the last two.
  std::string icon = kDownloaderIcon;
  if (*c.besideLauncher != '\0') icon = installDir + "/" + c.besideLauncher;
  if (*c.iconFile != '\0') icon = installDir + "/" + c.iconFile;
  EXPECT_NE(entry.find("\nIcon=" + icon + "\n"), std::string::npos) << entry;
  if (*c.iconFile != '\0') {
    EXPECT_EQ(ReadFile(icon), c.content());
  } else {
    // When the icon comes from elsewhere, no extracted file may be left in the install directory,
    // even if the launcher does contain an icon, as in picture_beside_wins.
    EXPECT_FALSE(fs::exists(installDir + "/" + kLauncherIconName + ".png"));
    EXPECT_FALSE(fs::exists(installDir + "/" + kLauncherIconName + ".ico"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenIcon,
    ::testing::Values(
        TakenIconCase{"png_inside", PngAndDib, "", "Orvane2-icon.png",
                      [] { return testing_support::PngImage(128, 128, 0xe8c35aff); }},
        TakenIconCase{"dib_inside_as_an_ico", DibOnly, "", "Orvane2-icon.ico",
                      [] {
                        // A bitmap stored in a program lacks the header an .ico file needs, so the
                        // expected file is the 48 pixel bitmap wrapped by SingleIconFile, not the
                        // bare bytes.
                        platform::PeIcon icon;
                        icon.bytes = testing_support::IconBitmap(48, 48, 0xff00ff00);
                        icon.width = icon.height = 48;
                        icon.planes = 1;
                        icon.bitCount = 32;
                        return platform::SingleIconFile(icon);
                      }},
        TakenIconCase{"picture_beside_wins", PngAndDib, "RODudirade.png", "", nullptr},
        TakenIconCase{"damaged_group",
                      [] {
                        testing_support::IconPe pe = testing_support::PeWithIcon(
                            {{testing_support::PngImage(64, 64, 0xe8c35aff), 64, 64, 32, 1}});
                        // The image count sits at offset 4 of the group, as in an .ico header. The
                        // group now claims 65535 images but holds one; the shortcut must still be
                        // made, with the downloader's icon.
                        testing_support::Store16(pe.image, pe.groupData + 4, 0xffff);
                        return pe.image;
                      },
                      "", "", nullptr},
        TakenIconCase{"no_resources", [] { return testing_support::MinimalPe(); }, "", "", nullptr},
        TakenIconCase{"not_a_program", [] { return std::string("#!/bin/sh\n"); }, "", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A launcher as a Windows tool chain makes it (PE32+, resources laid out by
// the linker, not by our fixture): an .ico of two images compiled in with
// windres, linked with gcc.
TEST(TakenIcon, ReadsTheIconTheToolChainCompiledIn) {
  DesktopFixture fixture;
  const Sandbox& box = fixture.box();
  fs::create_directories(fixture.home() + "/Desktop");
  const std::string installDir = box / "games/Orvane2国际版";
  fs::create_directories(installDir);
  const std::string large = testing_support::PngImage(256, 256, 0x1c1b33ff);
  const std::string small = testing_support::IconBitmap(32, 32, 0xff102030);
  // ICONDIR, two ICONDIRENTRYs, the images.
  std::string ico("\0\0\1\0\2\0", 6);
  // Appends one 16-byte directory entry: planes at 4, bit count at 6, image size at 8 and its
  // offset from the start of the file at 12.
  const auto entry = [&ico](unsigned side, const std::string& bytes, std::size_t offset) {
    std::string e(16, '\0');
    // The side has one byte, so 256 does not fit and the format writes it as 0. A reader taking
    // that 0 literally would rank the 256 pixel image below the 32 pixel one.
    e[0] = e[1] = static_cast<char>(side >= 256 ? 0 : side);
    testing_support::Store16(e, 4, 1);
    testing_support::Store16(e, 6, 32);
    testing_support::Store32(e, 8, static_cast<std::uint32_t>(bytes.size()));
    testing_support::Store32(e, 12, static_cast<std::uint32_t>(offset));
    ico += e;
  };
  // The images start after the 6-byte header and two 16-byte entries, at 38. The large one follows
  // the small one, so the images must be appended in that same order.
  entry(32, small, 6 + 32);
  entry(256, large, 6 + 32 + small.size());
  ico += small + large;
  WriteFile(box / "game.ico", ico);
  WriteFile(box / "game.rc", "1 ICON \"game.ico\"\n");
  WriteFile(box / "main.c", "int main(void) { return 0; }\n");
  // Runs in the sandbox so that the bare names game.rc and game.ico resolve. The result is an
  // object file for gcc to link, so this step must finish first.
  testing_support::ChildProcess windres({"/usr/bin/x86_64-w64-mingw32-windres", "game.rc", "-O", "coff", "-o",
                                         "game.res.o"},
                                        {}, box.path().string(), box / "windres.out", box / "windres.err");
  ASSERT_EQ(windres.Wait(), 0) << ReadFile(box / "windres.err");
  testing_support::ChildProcess gcc({"/usr/bin/x86_64-w64-mingw32-gcc", "main.c", "game.res.o", "-o",
                                     installDir + "/RODudirade.exe"},
                                    {}, box.path().string(), box / "gcc.out", box / "gcc.err");
  ASSERT_EQ(gcc.Wait(), 0) << ReadFile(box / "gcc.err");

  ASSERT_TRUE(CreateLauncherShortcut(installDir, "RODudirade.exe", PlayCommand(installDir)));
  const std::string entryText = ReadFile(fixture.home() + "/Desktop/Orvane2.desktop");
  EXPECT_NE(entryText.find("\nIcon=" + installDir + "/Orvane2-icon.png\n"), std::string::npos) << entryText;
  // Byte for byte the image compiled in: a PNG is copied out unchanged.
  EXPECT_EQ(ReadFile(installDir + "/Orvane2-icon.png"), large);
}

// The old file has mode 0600, so rewriting its content while keeping its mode would fail the check
// for the execute bit.
TEST(DesktopShortcut, ReplacesAnOldEntryAndMarksItExecutable) {
  DesktopFixture fixture;
  const std::string desktop = fixture.home() + "/Desktop";
  fs::create_directories(desktop);
  WriteFile(desktop + "/Orvane2.desktop", "[Desktop Entry]\nExec=/old/launcher\n");
  ::chmod((desktop + "/Orvane2.desktop").c_str(), 0600);

  ASSERT_TRUE(CreateLauncherShortcut("/games/Orvane2国际版", "RODudirade.exe", PlayCommand("/games/Orvane2国际版")));
  const std::string entry = ReadFile(desktop + "/Orvane2.desktop");
  EXPECT_EQ(entry.find("/old/launcher"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\"--play\" \"/games/Orvane2国际版\""), std::string::npos) << entry;
  const fs::perms perms = fs::status(desktop + "/Orvane2.desktop").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  // Exactly one file may remain, so a temporary or backup file left beside the entry, hidden or
  // not, is caught.
  int entries = 0;
  for ([[maybe_unused]] const auto& each : fs::directory_iterator(desktop)) ++entries;
  EXPECT_EQ(entries, 1);
}

// The home directory exists but has no Desktop: the call reports failure and must not create one.
TEST(DesktopShortcut, NoDesktopDirectoryNoShortcut) {
  DesktopFixture fixture;
  EXPECT_FALSE(CreateLauncherShortcut("/games/Orvane2国际版", "RODudirade.exe", PlayCommand("/games/Orvane2国际版")));
  EXPECT_FALSE(fs::exists(fixture.home() + "/Desktop"));
}

TEST(DesktopShortcut, RefusesPathsADesktopEntryCannotHold) {
  DesktopFixture fixture;
  fs::create_directories(fixture.home() + "/Desktop");
  // The literal is split because a hex escape takes every hex digit after it: unsplit, "\x01b"
  // would be the single character 0x1b. A tab, by contrast, is accepted in a path, as the launch
  // cases show.
  const std::string controlled = std::string("/games/a\x01" "b");
  EXPECT_FALSE(CreateLauncherShortcut(controlled, "RODudirade.exe", PlayCommand(controlled)));
  // An empty command leaves the entry nothing to start, so it is refused too.
  EXPECT_FALSE(CreateLauncherShortcut("/games/Orvane2国际版", "RODudirade.exe", {}));
  // Checked after both refusals: neither may leave an entry behind, not even a partial one.
  EXPECT_FALSE(fs::exists(fixture.home() + "/Desktop/Orvane2.desktop"));
}

}  // namespace
