// The terminal's conventions, with the real program: what --help, --version
// and a bad command line print and end with, what a run prints where, and how
// Ctrl-C and SIGTERM end it.
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "app/settings_table.h"
#include "tests/support/child_process.h"
#include "tests/support/game_archive.h"
#include "tests/support/minimal_pe.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

constexpr char kGameFolder[] = "Orvane2国际版";

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"cwd", "Desktop", "run", "home"}) fs::create_directories(sandbox_ / dir);
    testing_support::WriteScript(sandbox_ / "open.sh", "echo \"$1|$PWD\" >> '" + sandbox_ / "opened" + "'\n");
  }

  std::vector<testing_support::ZipEntrySpec> ServeArchive(std::uint64_t bytesPerSecond = 0) {
    auto entries = testing_support::GameEntries(sandbox_.path().string(), 3 * 1024 * 1024);
    EXPECT_TRUE(testing_support::WriteZip(sandbox_ / "served.zip", entries));
    demo::Options options;
    options.filePath = sandbox_ / "served.zip";
    options.fileName = "client.zip";
    options.bytesPerSecond = bytesPerSecond;
    EXPECT_TRUE(server_.Start(options));
    return entries;
  }

  // The program with exactly `arguments`, no display, started in cwd/.
  std::unique_ptr<testing_support::ChildProcess> Launch(const std::vector<std::string>& arguments,
                                                        const std::map<std::string, std::string>& settings = {}) {
    std::vector<std::string> command{ORVANE_DOWNLOADER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto environment = testing_support::ProgramEnvironment(
        server_.port() != 0 ? server_.BaseUrl() : std::string("http://127.0.0.1:9"), sandbox_.path().string());
    environment["DISPLAY"] = "";
    environment["WAYLAND_DISPLAY"] = "";
    for (const auto& [name, value] : settings) environment[name] = value;
    ++runs_;
    out_ = sandbox_ / ("out" + std::to_string(runs_));
    err_ = sandbox_ / ("err" + std::to_string(runs_));
    auto child = std::make_unique<testing_support::ChildProcess>(command, environment, sandbox_ / "cwd", out_, err_);
    EXPECT_TRUE(child->started());
    return child;
  }

  testing_support::Sandbox sandbox_;
  demo::Server server_;
  int runs_ = 0;
  std::string out_;
  std::string err_;
};

// --help and --version answer on standard output without a display.
TEST_F(TerminalTest, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
  for (const char* help : {"--help", "-h"}) {
    auto child = Launch({help});
    EXPECT_EQ(child->Wait(), 0) << help;
    EXPECT_EQ(ReadFile(out_), HelpText(SettingRows())) << help;
    EXPECT_EQ(ReadFile(err_), "") << help;
  }
  auto child = Launch({"--version"});
  EXPECT_EQ(child->Wait(), 0);
  EXPECT_EQ(ReadFile(out_), VersionLine() + "\n");
  EXPECT_EQ(ReadFile(err_), "");
  // Nothing was started: no identifier, no lock.
  EXPECT_EQ(testing_support::ListTree(sandbox_ / "cwd"), std::set<std::string>{});
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* said;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class TerminalUsage : public TerminalTest, public ::testing::WithParamInterface<UsageCase> {};

// A mistyped command line starts nothing: it says what was wrong and how to
// call the program, and ends with status 2.
TEST_P(TerminalUsage, EndsWithTheUsageAndStatusTwoBeforeAnythingStarts) {
  ServeArchive();
  auto child = Launch(GetParam().arguments);
  EXPECT_EQ(child->Wait(), 2);
  EXPECT_EQ(ReadFile(out_), "");
  EXPECT_EQ(ReadFile(err_), std::string("orvane-downloader: ") + GetParam().said + "\n" + UsageLine() + "\n");
  EXPECT_EQ(testing_support::ListTree(sandbox_ / "cwd"), std::set<std::string>{});
  EXPECT_TRUE(server_.RangeRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalUsage,
    ::testing::Values(UsageCase{"unknown", {"--headless", "--bogus"}, "unknown option --bogus"},
                      UsageCase{"stray", {"--headless", "games"}, "unexpected argument games (use --dir DIR)"},
                      UsageCase{"missing", {"--headless", "--dir"}, "--dir needs a directory"},
                      UsageCase{"empty", {"--headless", "--dir="}, "--dir needs a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChatterCase {
  const char* name;
  bool verbose;
};

void PrintTo(const ChatterCase& c, std::ostream* out) { *out << c.name; }

class TerminalChatter : public TerminalTest, public ::testing::WithParamInterface<ChatterCase> {};

// --dir=DIR installs there; standard output holds the status lines and ends
// with the folder installed, and what the archive code prints comes only with
// --verbose, on standard error.
TEST_P(TerminalChatter, StandardOutputEndsWithTheInstalledFolderAndTheStart) {
  ServeArchive();
  std::vector<std::string> arguments{"--headless", "--dir=" + sandbox_ / "games"};
  if (GetParam().verbose) arguments.push_back("--verbose");
  auto child = Launch(arguments);
  EXPECT_EQ(child->Wait(), 0) << ReadFile(err_);
  const std::string installDir = sandbox_ / "games/" + kGameFolder;
  EXPECT_TRUE(fs::exists(installDir + "/readme.txt"));
  const std::string out = ReadFile(out_);
  // Where the game is, and that it was started.
  const std::string last = "installed to " + installDir + "\nstarted " + installDir + "/RODudirade.exe with " +
                           testing_support::kStandInWine + "\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
  // On a line of its own: nothing printed on the way is glued to it.
  const std::size_t unpacking = out.find("下载完成 开始解压\n");
  ASSERT_NE(unpacking, std::string::npos) << out;
  EXPECT_TRUE(unpacking == 0 || out[unpacking - 1] == '\n') << out;
  EXPECT_EQ(out.find("creating directory"), std::string::npos) << out;
  EXPECT_EQ(out.find(" opened"), std::string::npos) << out;
  // The identifier is the user's, not the starting folder's.
  EXPECT_FALSE(fs::exists(sandbox_ / "cwd/dare"));
  EXPECT_EQ(ReadFile(sandbox_ / "home/.local/share/orvane/dare").size(), 36u);
  const std::string err = ReadFile(err_);
  if (GetParam().verbose) {
    EXPECT_NE(err.find("creating directory: " + installDir + "/data/\n"), std::string::npos) << err;
    EXPECT_NE(err.find("> GET /JWDownload.txt HTTP/1.1"), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, TerminalChatter,
                         ::testing::Values(ChatterCase{"quiet", false}, ChatterCase{"verbose", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A "./" and a trailing separator as typed do not reach the install record
// or the shortcut.
TEST_F(TerminalTest, TheInstallRecordAndTheShortcutGetTheFolderWrittenPlainly) {
  ServeArchive();
  auto child = Launch({"--headless", "--dir", "./games/./"});
  EXPECT_EQ(child->Wait(), 0) << ReadFile(err_);
  const std::string installDir = sandbox_ / "cwd/games/" + kGameFolder;
  EXPECT_EQ(ReadFile(sandbox_ / "registry/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir"),
            installDir + std::string(1, '\0'));
  const std::string shortcut = ReadFile(sandbox_ / "Desktop/Orvane2.desktop");
  EXPECT_NE(shortcut.find("\nPath=" + installDir + "\n"), std::string::npos) << shortcut;
  EXPECT_EQ(shortcut.find("/./"), std::string::npos) << shortcut;
  EXPECT_NE(ReadFile(out_).find("installed to " + installDir + "\n"), std::string::npos);
}

// A wine that cannot be started: the game is there, but the run says so
// and fails.
TEST_F(TerminalTest, AWineThatCannotStartIsReportedAndFails) {
  ServeArchive();
  // Laid out as wine is, with the 32-bit side the test's launcher needs.
  const std::string broken = sandbox_ / "wine/bin/wine";
  fs::create_directories(sandbox_ / "wine/bin");
  fs::create_directories(sandbox_ / "wine/lib/wine/i386-windows");
  testing_support::WriteFile(sandbox_ / "wine/lib/wine/i386-windows/ntdll.dll", "");
  testing_support::WriteFile(broken, "#!/no/such/interpreter\n");
  fs::permissions(broken, fs::perms::owner_all);
  auto child = Launch({"--headless", "--dir", sandbox_ / "games"}, {{"ORVANE_WINE", broken}});
  EXPECT_EQ(child->Wait(), 1);
  const std::string installDir = sandbox_ / "games/" + kGameFolder;
  EXPECT_EQ(ReadFile(err_), "无法启动程序\nmaking the wine prefix " + sandbox_ / "prefix" + " could not be started\n");
  const std::string out = ReadFile(out_);
  EXPECT_NE(out.find("installed to " + installDir + "\nnot started: " + installDir + "/RODudirade.exe\n"),
            std::string::npos)
      << out;
}

// The tests' launcher is a 32-bit program; a wine of 64 bits alone cannot
// run it. The game is installed all the same, and the player learns what to
// add.
TEST_F(TerminalTest, A32BitLauncherWithA64BitWineNamesWhatToInstall) {
  ServeArchive();
  const std::string wine64 = sandbox_ / "w64/bin/wine";
  fs::create_directories(sandbox_ / "w64/bin");
  fs::copy_file(testing_support::kStandInWine, wine64);
  auto child = Launch({"--headless", "--dir", sandbox_ / "games"}, {{"ORVANE_WINE", wine64}});
  EXPECT_EQ(child->Wait(), 4);
  const std::string installDir = sandbox_ / "games/" + kGameFolder;
  EXPECT_EQ(ReadFile(err_), "运行 32 位 Windows 程序需要 32 位的 Wine\n" + installDir +
                                "/RODudirade.exe is a 32-bit Windows program, and " + wine64 +
                                " runs only 64-bit ones; on Debian add 32-bit wine with: sudo dpkg "
                                "--add-architecture i386 && sudo apt update && sudo apt install wine32:i386\n");
  EXPECT_NE(ReadFile(out_).find("installed to " + installDir + "\nnot started: "), std::string::npos);
  EXPECT_TRUE(fs::exists(sandbox_ / "Desktop/Orvane2.desktop"));
  EXPECT_FALSE(testing_support::WaitForFile(sandbox_ / "opened", 1));
}

// --play is what the shortcut runs: the recorded game's launcher, checked
// again each time, so one changed since the installation never runs.
TEST_F(TerminalTest, PlayStartsTheRecordedGameAndRefusesAChangedLauncher) {
  auto nothing = Launch({"--play"});
  EXPECT_EQ(nothing->Wait(), 1);
  EXPECT_EQ(ReadFile(err_), "orvane-downloader: 没有找到已安装的游戏\nno install directory is recorded in " +
                                sandbox_ / "registry" +
                                "/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir; install the game first\n");

  ServeArchive();
  auto install = Launch({"--headless", "--dir", sandbox_ / "games"});
  ASSERT_EQ(install->Wait(), 0) << ReadFile(err_);
  const std::string installDir = sandbox_ / "games/" + kGameFolder;
  ASSERT_TRUE(testing_support::WaitForFile(sandbox_ / "opened", 10));
  fs::remove(sandbox_ / "opened");
  fs::remove(sandbox_ / "prefix/reg-add");

  auto play = Launch({"--play"});
  EXPECT_EQ(play->Wait(), 0) << ReadFile(err_);
  ASSERT_TRUE(testing_support::WaitForFile(sandbox_ / "opened", 10));
  EXPECT_EQ(ReadFile(sandbox_ / "opened"), installDir + "/RODudirade.exe|" + installDir + "\n");
  EXPECT_NE(ReadFile(sandbox_ / "prefix/reg-add").find("InstallDir"), std::string::npos);

  // Another launcher put in its place, unsigned: refused, named, not started.
  fs::remove(sandbox_ / "opened");
  testing_support::WriteFile(installDir + "/RODudirade.exe", testing_support::MinimalPe());
  auto refused = Launch({"--play", installDir});
  EXPECT_EQ(refused->Wait(), 3);
  EXPECT_EQ(ReadFile(err_), "orvane-downloader: 文件签名无效，已阻止运行\n" + installDir + "/RODudirade.exe: unsigned\n");
  EXPECT_FALSE(testing_support::WaitForFile(sandbox_ / "opened", 1));
}

// The file cannot be fetched: the window would open the web site; the
// terminal must not start a browser.
TEST_F(TerminalTest, AFileThatCannotBeFetchedOpensNoBrowser) {
  ServeArchive();
  server_.faults().headStatus = 404;
  auto child = Launch({"--headless", "--dir", sandbox_ / "games"}, {{"ORVANE_SITE_URL", server_.BaseUrl() + "/"}});
  EXPECT_EQ(child->Wait(), 1);
  // The address the window would open is named instead.
  EXPECT_EQ(ReadFile(err_), "获取文件失败，请前往官网手动下载\n" + server_.FileUrl() +
                            ": the server answered HTTP 404\norvane-downloader: the download ended without the "
                            "whole file; run the same command again to resume, or download the game from " +
                                server_.BaseUrl() + "/\n");
  EXPECT_FALSE(fs::exists(sandbox_ / "opened"));
}

struct InterruptCase {
  const char* name;
  int signal;
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class TerminalInterrupt : public TerminalTest, public ::testing::WithParamInterface<InterruptCase> {};

// Ctrl-C or SIGTERM in the middle of the transfer pauses it: the status line
// is ended, the player is told how to resume, and the same command does.
TEST_P(TerminalInterrupt, PausesEndsTheLineAndTheSameCommandResumes) {
  const auto entries = ServeArchive(512 * 1024);
  const std::vector<std::string> command{"--headless", "--dir", sandbox_ / "games"};
  const std::map<std::string, std::string> oneConnection{{"ORVANE_CONNECTIONS", "1"}};
  auto first = Launch(command, oneConnection);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadFile(out_).find("MB/") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  first->Signal(GetParam().signal);
  EXPECT_EQ(first->Wait(), 1);
  const std::string out = ReadFile(out_);
  EXPECT_EQ(out.back(), '\n') << out;
  EXPECT_EQ(ReadFile(err_), "orvane-downloader: paused (已暂停); run the same command again to resume\n");
  const std::string installDir = sandbox_ / "games/" + kGameFolder;
  EXPECT_TRUE(fs::exists(installDir + "/client.zip.tmp"));
  EXPECT_FALSE(fs::exists(installDir + "/readme.txt"));

  auto second = Launch(command, oneConnection);
  EXPECT_EQ(second->Wait(), 0) << ReadFile(err_);
  EXPECT_TRUE(fs::exists(installDir + "/readme.txt"));
  const auto ranges = server_.RangeRequests();
  EXPECT_NE(ranges.back(), "") << "the second run started over";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalInterrupt,
                         ::testing::Values(InterruptCase{"ctrl_c", SIGINT}, InterruptCase{"term", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing answers at the manifest's address: the message, and the address below.
TEST_F(TerminalTest, AManifestThatCannotBeFetchedNamesItsAddress) {
  auto child = Launch({"--headless", "--dir", sandbox_ / "games"});
  EXPECT_EQ(child->Wait(), 1);
  EXPECT_EQ(ReadFile(err_),
            "获取下载信息失败，请至官网下载最新版本的下载器\n"
            "http://127.0.0.1:9/JWDownload.txt: Couldn't connect to server\n");
  EXPECT_EQ(ReadFile(out_), "");
}

// A folder that cannot be written (a read-only file system, which stops even
// root) is refused at Start with the folder and the reason on the line below.
struct UnwritableCase {
  const char* name;
  const char* below;  // typed below the read-only folder
  const char* reason;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class TerminalUnwritable : public TerminalTest, public ::testing::WithParamInterface<UnwritableCase> {
 protected:
  void TearDown() override {
    if (mounted_) ::umount(readOnly_.c_str());
  }
  std::string readOnly_;
  bool mounted_ = false;
};

TEST_P(TerminalUnwritable, IsRefusedAtStartWithItsReason) {
  readOnly_ = sandbox_ / "read-only";
  fs::create_directories(readOnly_);
  mounted_ = ::geteuid() == 0 && ::mount("tmpfs", readOnly_.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
  if (!mounted_) GTEST_SKIP() << "a read-only mount needs root";
  ServeArchive();
  const std::string typed = readOnly_ + GetParam().below;
  auto child = Launch({"--headless", "--dir", typed});
  EXPECT_EQ(child->Wait(), 1);
  std::string folder = typed;
  while (folder.back() == '/') folder.pop_back();
  EXPECT_EQ(ReadFile(err_), "请选择有效的安装目录\n" + folder + GetParam().reason + "\n");
  EXPECT_TRUE(server_.RangeRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalUnwritable,
    ::testing::Values(UnwritableCase{"existing", "", ": not writable"},
                      UnwritableCase{"trailing_slash", "/", ": not writable"},
                      UnwritableCase{"to_be_made", "/games", ": cannot be created (not writable)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
