// The whole program in the terminal mode against the demo server: separate
// processes of orvane-downloader --headless, as a user would run it.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "download/piece_record.h"
#include "tests/support/child_process.h"
#include "tests/support/game_archive.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

constexpr char kGameFolder[] = "Orvane2国际版";

class HeadlessFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"cwd", "Desktop", "run", "home"}) fs::create_directories(sandbox_ / dir);
    testing_support::WriteScript(sandbox_ / "open.sh", "echo \"$1|$PWD\" >> '" + sandbox_ / "opened" + "'\n");
  }

  void Serve(const demo::Options& options) { ASSERT_TRUE(server_.Start(options)); }

  // Serves a game archive of a few MiB; returns its entries.
  std::vector<testing_support::ZipEntrySpec> ServeArchive() {
    auto entries = testing_support::GameEntries(sandbox_.path().string(), 3 * 1024 * 1024);
    EXPECT_TRUE(testing_support::WriteZip(sandbox_ / "served.zip", entries));
    demo::Options options;
    options.filePath = sandbox_ / "served.zip";
    options.fileName = "client.zip";
    Serve(options);
    return entries;
  }

  std::unique_ptr<testing_support::ChildProcess> Launch(const std::string& directory, int run,
                                                        const std::vector<std::string>& more = {},
                                                        const std::map<std::string, std::string>& settings = {}) {
    out_ = sandbox_ / ("out" + std::to_string(run));
    err_ = sandbox_ / ("err" + std::to_string(run));
    // No directory: the program's own choice.
    std::vector<std::string> arguments{ORVANE_DOWNLOADER, "--headless"};
    if (!directory.empty()) arguments.insert(arguments.end(), {"--dir", directory});
    arguments.insert(arguments.end(), more.begin(), more.end());
    auto environment = testing_support::ProgramEnvironment(server_.BaseUrl(), sandbox_.path().string());
    for (const auto& [name, value] : settings) environment[name] = value;
    auto child = std::make_unique<testing_support::ChildProcess>(arguments, environment, sandbox_ / "cwd", out_,
                                                                 err_);
    EXPECT_TRUE(child->started());
    return child;
  }

  // Every file of the archive is there, byte for byte, with its date.
  void ExpectInstalled(const std::vector<testing_support::ZipEntrySpec>& entries, const std::string& installDir) {
    for (const auto& entry : entries) {
      if (entry.name.back() == '/') continue;
      const std::string path = installDir + "/" + entry.name;
      EXPECT_TRUE(ReadFile(path) == entry.data) << entry.name;
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0) << entry.name;
      EXPECT_EQ(static_cast<long long>(info.st_mtime), testing_support::FixtureFileTime()) << entry.name;
    }
    EXPECT_FALSE(fs::exists(installDir + "/client.zip"));
    EXPECT_EQ(ReadFile(sandbox_ / "registry/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir"),
              installDir + std::string(1, '\0'));
    // Through the program, which checks the launcher again each time.
    EXPECT_NE(ReadFile(sandbox_ / "Desktop/Orvane2.desktop").find("\"--play\" \"" + installDir + "\""),
              std::string::npos);
    ASSERT_TRUE(testing_support::WaitForFile(sandbox_ / "opened", 10));
    EXPECT_EQ(ReadFile(sandbox_ / "opened"), installDir + "/RODudirade.exe|" + installDir + "\n");
  }

  testing_support::Sandbox sandbox_;
  demo::Server server_;
  std::string out_;
  std::string err_;
};

// A relative DIR is taken from where the program was started, in the record
// and the shortcut too.
TEST_F(HeadlessFlowTest, AnArchiveInstallsFully) {
  const auto entries = ServeArchive();
  auto child = Launch("games", 1);
  EXPECT_EQ(child->Wait(), 0) << ReadFile(err_);
  ExpectInstalled(entries, sandbox_ / "cwd/games/" + kGameFolder);
  EXPECT_NE(ReadFile(out_).find("下载完成 开始解压"), std::string::npos);
}

TEST_F(HeadlessFlowTest, KilledInTheMiddleOfTheTransferItResumesOnTheNextRun) {
  const auto entries = ServeArchive();
  const std::string installDir = sandbox_ / "games/" + kGameFolder;
  const std::string partial = installDir + "/client.zip.tmp";
  server_.faults().stallAfter = 1024 * 1024;
  auto first = Launch(sandbox_ / "games", 1, {}, {{"ORVANE_CONNECTIONS", "1"}});
  // Stalled with part of the file on disk and in its record, and a tick has
  // shown the sizes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  PieceRecord record;
  while ((!ParsePieceRecord(ReadFile(partial + ".pieces"), record) || record.written.PrefixEnd() < 512 * 1024 ||
          ReadFile(out_).find("MB/") == std::string::npos) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  first->Kill();
  const auto kept = record.written.PrefixEnd();
  ASSERT_GE(kept, 512u * 1024u);
  EXPECT_NE(ReadFile(out_).find("MB/"), std::string::npos);

  // Started again without naming the folder, from elsewhere, as from the
  // menu: the download is found where it was left.
  server_.faults().stallAfter = -1;
  auto second = Launch("", 2, {}, {{"ORVANE_CONNECTIONS", "1"}});
  EXPECT_EQ(second->Wait(), 0) << ReadFile(err_);
  EXPECT_EQ(server_.RangeRequests().back(), "bytes=" + std::to_string(kept) + "-");
  ExpectInstalled(entries, installDir);
}

TEST_F(HeadlessFlowTest, AnInstallerIsLeftReadyWithItsPathPrinted) {
  testing_support::WriteFile(sandbox_ / "setup.exe",
                             testing_support::MinimalPeSignedBy(sandbox_.path().string(),
                                                                &testing_support::Certs().signer));
  demo::Options options;
  options.filePath = sandbox_ / "setup.exe";
  options.fileName = "setup.exe";
  Serve(options);
  auto child = Launch(sandbox_ / "games", 1);
  EXPECT_EQ(child->Wait(), 0) << ReadFile(err_);
  const std::string path = sandbox_ / "games/" + kGameFolder + "/setup.exe";
  const std::string out = ReadFile(out_);
  EXPECT_NE(out.find("下载完成\n"), std::string::npos) << out;
  EXPECT_NE(out.find("installer: " + path + "\n"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(path), ReadFile(sandbox_ / "setup.exe"));
  // Not run: nobody pressed Run.
  EXPECT_FALSE(fs::exists(sandbox_ / "opened"));
}

// A whole file that is neither run nor unpacked is not called unfinished:
// the run says what was downloaded and why nothing more happens.
TEST_F(HeadlessFlowTest, AFileOfAnotherKindIsNamedAndLeftAsDownloaded) {
  demo::Options options;
  options.virtualSize = 1024 * 1024 + 5;
  options.fileName = "client.bin";
  Serve(options);
  auto child = Launch(sandbox_ / "games", 1);
  EXPECT_EQ(child->Wait(), 1) << ReadFile(err_);
  const std::string path = sandbox_ / "games/" + kGameFolder + "/client.bin";
  EXPECT_EQ(ReadFile(err_), "orvane-downloader: downloaded " + path +
                                ", but only a name ending in .exe or .zip is run or unpacked, so nothing more "
                                "was done\n");
  EXPECT_EQ(ReadFile(path).size(), options.virtualSize);
  EXPECT_FALSE(fs::exists(sandbox_ / "opened"));
}

// An installer Run would refuse is not called ready: the run ends with the
// message and status 3, and the file stays where it is, not run.
TEST_F(HeadlessFlowTest, AnUnsignedInstallerEndsWithTheRefusalStatus) {
  demo::Options options;
  options.virtualSize = 2 * 1024 * 1024 + 7;
  options.fileName = "setup.exe";
  Serve(options);
  auto child = Launch(sandbox_ / "games", 1);
  EXPECT_EQ(child->Wait(), 3) << ReadFile(err_);
  const std::string path = sandbox_ / "games/" + kGameFolder + "/setup.exe";
  // Served bytes that are no program at all.
  EXPECT_EQ(ReadFile(err_), "文件签名无效，已阻止运行\n" + path + ": not a Windows program\n");
  EXPECT_EQ(ReadFile(out_).find("installer: "), std::string::npos);
  const std::string installer = ReadFile(path);
  ASSERT_EQ(installer.size(), options.virtualSize);
  for (std::size_t i = 0; i < installer.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(installer[i]), demo::VirtualByte(i)) << i;
  }
  EXPECT_FALSE(fs::exists(sandbox_ / "opened"));
}

// A launcher by a signer nobody trusts: the game is unpacked, but nothing is
// recorded, linked or started, and the run ends with status 3.
TEST_F(HeadlessFlowTest, ARefusedLauncherLeavesNothingThatStartsIt) {
  auto entries = testing_support::GameEntries(sandbox_.path().string(), 1024 * 1024);
  entries.front().data =
      testing_support::MinimalPeSignedBy(sandbox_.path().string(), &testing_support::Certs().stranger);
  ASSERT_TRUE(testing_support::WriteZip(sandbox_ / "served.zip", entries));
  demo::Options options;
  options.filePath = sandbox_ / "served.zip";
  options.fileName = "client.zip";
  Serve(options);
  auto child = Launch(sandbox_ / "games", 1);
  EXPECT_EQ(child->Wait(), 3) << ReadFile(err_);
  const std::string installDir = sandbox_ / "games/" + kGameFolder;
  EXPECT_NE(ReadFile(err_).find("文件签名无效，已阻止运行\n" + installDir +
                                "/RODudirade.exe: signature by an untrusted publisher\n"),
            std::string::npos)
      << ReadFile(err_);
  for (const auto& entry : entries) {
    if (entry.name.back() == '/') continue;
    EXPECT_TRUE(ReadFile(installDir + "/" + entry.name) == entry.data) << entry.name;
  }
  EXPECT_FALSE(fs::exists(sandbox_ / "registry/HKEY_LOCAL_MACHINE"));
  EXPECT_FALSE(fs::exists(sandbox_ / "prefix"));
  EXPECT_FALSE(fs::exists(sandbox_ / "Desktop/Orvane2.desktop"));
  EXPECT_FALSE(testing_support::WaitForFile(sandbox_ / "opened", 1));
}

// libcurl's trace of the manifest fetch would bury the status line: the
// terminal shows it only when asked for.
struct TraceCase {
  const char* name;
  bool verbose;
};

void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }

class HeadlessTrace : public HeadlessFlowTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(HeadlessTrace, TheManifestFetchIsTracedOnlyWithVerbose) {
  testing_support::WriteFile(sandbox_ / "setup.exe",
                             testing_support::MinimalPeSignedBy(sandbox_.path().string(),
                                                                &testing_support::Certs().signer));
  demo::Options options;
  options.filePath = sandbox_ / "setup.exe";
  options.fileName = "setup.exe";
  Serve(options);
  auto child = Launch(sandbox_ / "games", 1,
                      GetParam().verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{});
  EXPECT_EQ(child->Wait(), 0) << ReadFile(err_);
  EXPECT_NE(ReadFile(out_).find("installer: "), std::string::npos);
  const std::string err = ReadFile(err_);
  if (GetParam().verbose) {
    EXPECT_NE(err.find("> GET /JWDownload.txt HTTP/1.1"), std::string::npos) << err;
    EXPECT_NE(err.find("< HTTP/1.1 200"), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, HeadlessTrace,
                         ::testing::Values(TraceCase{"quiet", false}, TraceCase{"verbose", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessFlowTest, ARefusedDirectoryEndsWithTheMessageAndFailure) {
  demo::Options options;
  options.virtualSize = 1000;
  Serve(options);
  testing_support::WriteFile(sandbox_ / "a-file", "not a directory");
  auto child = Launch(sandbox_ / "a-file", 1);
  EXPECT_EQ(child->Wait(), 1);
  EXPECT_NE(ReadFile(err_).find("请选择有效的安装目录\n"), std::string::npos);
}

// Killed at moments picked at random while many connections write pieces
// all over the partial file, then started again: the record beside the
// partial file names only bytes that were written, so the last run completes
// the archive byte for byte.
TEST_F(HeadlessFlowTest, KilledAgainAndAgainDuringAManyConnectionTransferItEndsIdentical) {
  const auto entries = testing_support::GameEntries(sandbox_.path().string(), 6 * 1024 * 1024);
  ASSERT_TRUE(testing_support::WriteZip(sandbox_ / "served.zip", entries));
  demo::Options options;
  options.filePath = sandbox_ / "served.zip";
  options.fileName = "client.zip";
  // About two seconds for the whole archive, which its connections share.
  options.bytesPerSecond = 3 * 1024 * 1024;
  Serve(options);
  const std::string partial = sandbox_ / "games/" + kGameFolder + "/client.zip.tmp";
  std::mt19937 random(13);
  std::uniform_int_distribution<int> milliseconds(100, 900);
  for (int run = 1; run <= 4; ++run) {
    auto child = Launch(sandbox_ / "games", run);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
    child->Kill();
  }
  EXPECT_GT(server_.FileConnections(), 4u);
  EXPECT_TRUE(fs::exists(partial));

  auto last = Launch(sandbox_ / "games", 5);
  EXPECT_EQ(last->Wait(), 0) << ReadFile(err_);
  ExpectInstalled(entries, sandbox_ / "games/" + kGameFolder);
}

// An archive that could not be unpacked (a file in the way) is kept: the next
// run unpacks it without fetching it again.
TEST_F(HeadlessFlowTest, AFailedUnpackingIsFinishedByTheNextRunWithoutADownload) {
  const auto entries = ServeArchive();
  const std::string installDir = sandbox_ / "games/" + kGameFolder;
  fs::create_directories(installDir);
  // As Start makes it, whatever the umask of the test: open to others, it is refused.
  fs::permissions(installDir, fs::perms(0755));
  testing_support::WriteFile(installDir + "/data", "in the way");
  auto first = Launch(sandbox_ / "games", 1);
  EXPECT_EQ(first->Wait(), 1);
  EXPECT_NE(ReadFile(err_).find("解压失败，无法写入文件：" + installDir + "/data/"), std::string::npos)
      << ReadFile(err_);
  EXPECT_TRUE(fs::exists(installDir + "/client.zip"));
  const std::size_t firstGets = server_.RangeRequests().size();

  fs::remove(installDir + "/data");
  auto second = Launch(sandbox_ / "games", 2);
  EXPECT_EQ(second->Wait(), 0) << ReadFile(err_);
  ExpectInstalled(entries, installDir);
  EXPECT_EQ(server_.RangeRequests().size(), firstGets) << "the kept archive was downloaded again";
}

// A publisher's signed manifest with the archive's hash, required: a changed
// archive installs nothing and runs nothing; the one published installs.
TEST_F(HeadlessFlowTest, BehindASignedManifestOnlyThePublishedArchiveInstalls) {
  const auto entries = testing_support::GameEntries(sandbox_.path().string(), 1024 * 1024);
  ASSERT_TRUE(testing_support::WriteZip(sandbox_ / "served.zip", entries));
  fs::create_directories(sandbox_ / "published");
  demo::Options options;
  options.filePath = sandbox_ / "served.zip";
  options.fileName = "client.zip";
  options.manifestFile = sandbox_ / "published/JWDownload.txt";
  options.manifestSignatureFile = sandbox_ / "published/JWDownload.txt.p7s";
  Serve(options);
  const std::string publish = std::string(ORVANE_PUBLISH) + " --file '" + sandbox_ / "served.zip" + "' --url " +
                              server_.FileUrl() + " --name client.zip --signer '" +
                              testing_support::Certs().signer.cert + "' --key '" +
                              testing_support::Certs().signer.key + "' --out '" + sandbox_ / "published" + "'";
  ASSERT_EQ(std::system(publish.c_str()), 0);
  const std::map<std::string, std::string> required{{"ORVANE_MANIFEST_SIGNATURE", "required"}};
  const std::string installDir = sandbox_ / "games/" + kGameFolder;

  // Every answer that holds the changed byte carries it, however the pieces fall.
  server_.faults().tamperedGets = 1000;
  auto tampered = Launch(sandbox_ / "games", 1, {}, required);
  EXPECT_EQ(tampered->Wait(), 1);
  EXPECT_NE(ReadFile(err_).find("文件校验失败，请前往官网手动下载"), std::string::npos) << ReadFile(err_);
  EXPECT_EQ(testing_support::ListTree(installDir), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(sandbox_ / "registry/HKEY_LOCAL_MACHINE"));
  EXPECT_FALSE(fs::exists(sandbox_ / "Desktop/Orvane2.desktop"));
  EXPECT_FALSE(fs::exists(sandbox_ / "opened"));

  server_.faults().tamperedGets = 0;
  auto published = Launch(sandbox_ / "games", 2, {}, required);
  EXPECT_EQ(published->Wait(), 0) << ReadFile(err_);
  ExpectInstalled(entries, installDir);
}

}  // namespace

