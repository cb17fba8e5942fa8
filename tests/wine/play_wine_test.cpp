// From download to playing with the real wine: a launcher compiled here with
// mingw-w64 and signed with osslsigncode reads the install directory from the
// registry of the prefix it runs in and writes what it found beside itself.
// The program runs at its defaults (no record, prefix or wine named), as root
// and as a player who is not, and its desktop entry, started as a desktop
// starts it, starts the game again.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ReadFile;

constexpr char kGameFolder[] = "Orvane2国际版";
constexpr char kFound[] = "launcher-found.txt";
constexpr int kPlayer = 65534;

// Wine needs a while for a new prefix: minutes on a slow machine.
constexpr double kWineSeconds = 240;

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class PlayWineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"bin", "cwd", "run", "home/Desktop", "games"}) fs::create_directories(box_ / dir);
    // The program and the certificates where a player who is not root can
    // read them.
    fs::copy_file(ORVANE_DOWNLOADER, box_ / "bin/orvane-downloader");
    fs::copy_file(testing_support::Certs().caCert, box_ / "ca.pem");
  }

  void TearDown() override {
    // The launcher's wineserver lingers a few seconds; not past the test.
    if (!prefix_.empty()) {
      ChildProcess stop(As({"/usr/lib/wine/wineserver", "-k"}), {{"WINEPREFIX", prefix_}}, box_.path().string(),
                        box_ / "stop.out", box_ / "stop.err");
      stop.Wait(30);
    }
  }

  // The launcher, built and signed as a publisher does.
  std::string SignedLauncher() {
    ChildProcess gcc({"/usr/bin/x86_64-w64-mingw32-gcc", "-O2", "-municode", "-mwindows", "-static", "-o",
                      box_ / "launcher.exe", std::string(ORVANE_SOURCE_DIR) + "/tools/demo_launcher/launcher.c"},
                     {}, box_.path().string(), box_ / "gcc.out", box_ / "gcc.err");
    EXPECT_EQ(gcc.Wait(), 0) << ReadFile(box_ / "gcc.err");
    EXPECT_TRUE(testing_support::SignFile(box_ / "launcher.exe", box_ / "launcher.signed.exe",
                                          testing_support::Certs().signer));
    return ReadFile(box_ / "launcher.signed.exe");
  }

  void ServeGame(const std::string& launcher) {
    const std::vector<testing_support::ZipEntrySpec> entries{
        {"RODudirade.exe", launcher}, {"data/", ""}, {"data/level1.bin", testing_support::RandomBytes(200000, 3)}};
    ASSERT_TRUE(testing_support::WriteZip(box_ / "served.zip", entries));
    demo::Options options;
    options.filePath = box_ / "served.zip";
    options.fileName = "client.zip";
    ASSERT_TRUE(server_.Start(options));
  }

  // `arguments` as the player of the test: root, or a user who is not.
  std::vector<std::string> As(std::vector<std::string> arguments) const {
    if (!asPlayer_) return arguments;
    std::vector<std::string> wrapped{"/usr/bin/setpriv", "--reuid=" + std::to_string(kPlayer),
                                     "--regid=" + std::to_string(kPlayer), "--clear-groups", "--"};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    return wrapped;
  }

  // The sandbox as the player's own.
  void HandToThePlayer() {
    asPlayer_ = true;
    ASSERT_EQ(::chown(box_.path().c_str(), kPlayer, kPlayer), 0);
    for (const auto& entry : fs::recursive_directory_iterator(box_.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kPlayer, kPlayer), 0) << entry.path();
    }
  }

  // The settings a player has: none of the program's own, a plain C locale
  // (so wine must be told the paths are UTF-8), wine where Debian puts it.
  std::map<std::string, std::string> Environment(const std::string& path = "/usr/local/bin:/usr/bin:/bin") const {
    return {{"ORVANE_MANIFEST_URL", server_.BaseUrl() + "/JWDownload.txt"},
            {"ORVANE_ACTIVITY_URL", server_.BaseUrl()},
            {"ORVANE_TRUSTED_CERTS", box_ / "ca.pem"},
            {"HOME", box_ / "home"},
            {"XDG_RUNTIME_DIR", box_ / "run"},
            {"PATH", path},
            {"LC_ALL", "C"},
            {"LANG", "C"},
            {"LANGUAGE", ""},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"WINEDEBUG", "-all"}};
  }

  int Install(const std::map<std::string, std::string>& environment) {
    ChildProcess program(As({box_ / "bin/orvane-downloader", "--headless", "--dir", box_ / "games"}), environment,
                         box_ / "cwd", box_ / "out", box_ / "err");
    return program.Wait(kWineSeconds);
  }

  std::string GameDir() const { return box_ / "games/" + kGameFolder; }
  std::string Data() const { return box_ / "home/.local/share/orvane"; }

  testing_support::Sandbox box_;
  demo::Server server_;
  bool asPlayer_ = false;
  std::string prefix_;
};

struct PlayerCase {
  const char* name;
  bool asPlayer;
};

void PrintTo(const PlayerCase& c, std::ostream* out) { *out << c.name; }

class PlayUnderWine : public PlayWineTest, public ::testing::WithParamInterface<PlayerCase> {};

TEST_P(PlayUnderWine, TheLauncherFindsItsFolderAtCompletionAndFromTheShortcut) {
  ServeGame(SignedLauncher());
  if (GetParam().asPlayer) HandToThePlayer();
  prefix_ = Data() + "/wine";
  const auto environment = Environment();

  ASSERT_EQ(Install(environment), 0) << ReadFile(box_ / "err");
  const std::string out = ReadFile(box_ / "out");
  EXPECT_NE(out.find("installed to " + GameDir() + "\nstarted " + GameDir() + "/RODudirade.exe with /usr/bin/wine\n"),
            std::string::npos)
      << out;
  // The player's own record and prefix, made by the program.
  EXPECT_EQ(ReadFile(Data() + "/registry/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir"),
            GameDir() + std::string(1, '\0'));
  EXPECT_TRUE(fs::is_directory(prefix_ + "/drive_c"));

  const std::string expected = "InstallDir=Z:" + Backslashed(GameDir()) + "\r\nWorkingDirectory=Z:" +
                               Backslashed(GameDir()) + "\r\n";
  ASSERT_TRUE(testing_support::WaitForFile(GameDir() + "/" + kFound, kWineSeconds));
  EXPECT_EQ(ReadFile(GameDir() + "/" + kFound), expected);

  // Once more from the desktop, which checks and starts it through the program.
  fs::remove(GameDir() + "/" + kFound);
  ChildProcess gio(As({"/usr/bin/gio", "launch", box_ / "home/Desktop/Orvane2.desktop"}), environment,
                   box_ / "cwd", box_ / "gio.out", box_ / "gio.err");
  ASSERT_EQ(gio.Wait(), 0) << ReadFile(box_ / "gio.err");
  ASSERT_TRUE(testing_support::WaitForFile(GameDir() + "/" + kFound, kWineSeconds)) << ReadFile(box_ / "gio.err");
  EXPECT_EQ(ReadFile(GameDir() + "/" + kFound), expected);
}

INSTANTIATE_TEST_SUITE_P(Players, PlayUnderWine,
                         ::testing::Values(PlayerCase{"root", false}, PlayerCase{"not_root", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without wine the game is still installed, recorded and linked, so that the
// shortcut works once wine is there; the player learns what to install.
TEST_F(PlayWineTest, WithoutWineTheMessageNamesItAndTheShortcutWaitsForIt) {
  ServeGame(SignedLauncher());
  fs::create_directories(box_ / "bare-bin");
  const int status = Install(Environment(box_ / "bare-bin"));
  EXPECT_EQ(status, 4) << ReadFile(box_ / "err");
  EXPECT_EQ(ReadFile(box_ / "err"), "运行 Windows 程序需要 Wine\n" + GameDir() +
                                        "/RODudirade.exe is a Windows program, and no wine was found to run it; on "
                                        "Debian install wine with: sudo apt install wine\n");
  EXPECT_NE(ReadFile(box_ / "out").find("installed to " + GameDir() + "\nnot started: "), std::string::npos);
  EXPECT_EQ(ReadFile(Data() + "/registry/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir"),
            GameDir() + std::string(1, '\0'));
  EXPECT_NE(ReadFile(box_ / "home/Desktop/Orvane2.desktop").find("\"--play\" \"" + GameDir() + "\""),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Data() + "/wine"));
  EXPECT_FALSE(fs::exists(GameDir() + "/" + kFound));
}

}  // namespace
