// The Debian package as a player's machine gets it: made by CPack from this
// build, installed with dpkg, the installed programs publishing and
// installing a signed game from the demo server, then removed again without
// a trace. It changes the machine, so it needs root and skips itself without.
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/game_archive.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

// Each step is a shell command whose exit status becomes a boolean or an empty string, so the test
// can assert on plain values. The fixture keeps the CPack output, the served files, the programs'
// output and the logs in one sandbox, and a flag tells TearDown whether there is a package to
// purge. The order is fixed: the package's paths are recorded before dpkg runs, the game is
// published by the installed program before the downloader asks for it, and the same paths are
// looked at again after the purge.
constexpr char kPackage[] = "orvane-downloader";

// Closes the pipe and reaps the shell if OutputOf is left early, say by an exception from append.
struct PipeClose {
  void operator()(FILE* pipe) const { ::pclose(pipe); }
};

// What `command` (a shell command line) prints on standard output; empty
// when it fails.
std::string OutputOf(const std::string& command) {
  std::unique_ptr<FILE, PipeClose> pipe(::popen(command.c_str(), "r"));
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = ::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, got);
  // release() takes the pipe from the deleter, so it is closed once only. A pipeline's status is
  // that of its last command: for `dpkg-deb ... | tar -t` it is tar's.
  return ::pclose(pipe.release()) == 0 ? out : std::string();
}

bool Succeeds(const std::string& command) { return std::system(command.c_str()) == 0; }

// Single quotes keep spaces and `$` literal for the shell. The text must hold no single quote
// itself, which would end the quoting.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Takes only lines that end in a newline: "a\nb\n" gives a and b, "a\nb" gives a alone, and empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool PackageKnown() { return Succeeds(std::string("dpkg -s ") + kPackage + " >/dev/null 2>&1"); }

class DebianPackageTest : public ::testing::Test {
 protected:
  // A skip here also skips the test body, but TearDown still runs; mayBeInstalled_ is then false,
  // so a package that was already on the machine is not purged.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    if (!Succeeds("command -v dpkg >/dev/null")) GTEST_SKIP() << "no dpkg on this machine";
    if (PackageKnown()) GTEST_SKIP() << kPackage << " is installed here; the test would replace and remove it";
  }

  // A failed step must not leave the package behind.
  void TearDown() override {
    if (mayBeInstalled_) Succeeds(std::string("dpkg --purge ") + kPackage + " >/dev/null");
  }

  // The one package CPack made of this build.
  std::string BuildPackage() {
    const std::string out = sandbox_ / "package";
    // EXPECT_ and not ASSERT_, because gtest's fatal assertions need a function that returns void.
    // The caller stops on the empty name instead.
    EXPECT_TRUE(Succeeds(std::string(ORVANE_CPACK) + " -G DEB --config " + ORVANE_CPACK_CONFIG + " -B " +
                         Quoted(out) + " >" + Quoted(sandbox_ / "cpack.log") + " 2>&1"))
        << ReadFile(sandbox_ / "cpack.log");
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".deb") made.push_back(entry.path().string());
    }
    // No .deb or several both give an empty string, so the test never installs one picked by
    // chance.
    return made.size() == 1 ? made.front() : std::string();
  }

  // The installed orvane-publish signs a manifest for a small game as its
  // publisher; the server offers both.
  std::vector<testing_support::ZipEntrySpec> PublishGame() {
    auto entries = testing_support::GameEntries(sandbox_.path().string(), 1024 * 1024);
    EXPECT_TRUE(testing_support::WriteZip(sandbox_ / "served.zip", entries));
    fs::create_directories(sandbox_ / "published");
    // The options name manifest files that do not exist yet: the publisher needs the server's URL
    // for the manifest, so the server starts first and orvane-publish writes afterwards.
    demo::Options options;
    options.filePath = sandbox_ / "served.zip";
    options.fileName = "client.zip";
    options.manifestFile = sandbox_ / "published/JWDownload.txt";
    options.manifestSignatureFile = sandbox_ / "published/JWDownload.txt.p7s";
    EXPECT_TRUE(server_.Start(options));
    const auto& signer = testing_support::Certs().signer;
    EXPECT_TRUE(Succeeds("/usr/bin/orvane-publish --file " + Quoted(sandbox_ / "served.zip") + " --url " +
                         server_.FileUrl() + " --name client.zip --signer " + Quoted(signer.cert) + " --key " +
                         Quoted(signer.key) + " --out " + Quoted(sandbox_ / "published")));
    return entries;
  }

  // Declared before server_, so it is destroyed after it: the server goes before the directory
  // holding its files.
  testing_support::Sandbox sandbox_;
  demo::Server server_;
  // True from just before `dpkg -i` until the test's own purge has succeeded.
  bool mayBeInstalled_ = false;
};

TEST_F(DebianPackageTest, InstallsRunsAndRemovesWithoutATrace) {
  const std::string deb = BuildPackage();
  ASSERT_NE(deb, "");
  EXPECT_EQ(fs::path(deb).filename().string().rfind(std::string(kPackage) + "_", 0), 0u) << deb;

  // dpkg-shlibdeps found the libraries the programs are linked with.
  const std::string depends = OutputOf("dpkg-deb -f " + Quoted(deb) + " Depends");
  // A substring is enough, so a package name with a suffix, such as libssl3t64, passes as libssl3.
  for (const char* library : {"libcurl4", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libssl3", "libminizip1"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " not in " << depends;
  }

  std::set<std::string> paths;
  for (const auto& line : Lines(OutputOf("dpkg-deb --fsys-tarfile " + Quoted(deb) + " | tar -t"))) {
    // tar lists "./usr/bin/", which becomes "/usr/bin"; the root "./" becomes "/" and keeps its
    // slash. A line without a slash would make substr throw.
    const std::string path = line.substr(line.find('/'));
    paths.insert(path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path);
  }
  std::vector<std::string> expected{"/usr/bin/orvane-downloader", "/usr/bin/orvane-publish",
                                    "/usr/share/applications/orvane-downloader.desktop",
                                    "/usr/share/man/man1/orvane-downloader.1.gz",
                                    "/usr/share/man/man1/orvane-publish.1.gz",
                                    "/usr/share/doc/orvane-downloader/copyright",
                                    "/usr/share/doc/orvane-downloader/changelog.gz"};
  for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128"}) {
    expected.push_back(std::string("/usr/share/icons/hicolor/") + size + "/apps/orvane-downloader.png");
  }
  for (const auto& path : expected) EXPECT_EQ(paths.count(path), 1u) << path;

  // What stands at the package's paths now is what must stand there after it
  // is gone: the directories it shares with others, and nothing else.
  std::set<std::string> before;
  for (const auto& path : paths) {
    // symlink_status does not follow links: a dangling link counts as existing, and a link to a
    // directory does not count as a directory, so either one skips the test.
    if (!fs::exists(fs::symlink_status(path))) continue;
    if (!fs::is_directory(fs::symlink_status(path))) GTEST_SKIP() << path << " exists; dpkg would overwrite it";
    before.insert(path);
  }

  // Set before the install, since a dpkg run that fails can leave the package unpacked, and the
  // ASSERT below then returns straight to TearDown.
  mayBeInstalled_ = true;
  ASSERT_TRUE(Succeeds("dpkg -i " + Quoted(deb) + " >" + Quoted(sandbox_ / "dpkg.log") + " 2>&1"))
      << ReadFile(sandbox_ / "dpkg.log");

  // Needs the package installed, as it runs /usr/bin/orvane-publish.
  const auto entries = PublishGame();
  const std::string directory = sandbox_ / "games";
  const std::string installDir = directory + "/Orvane2国际版";
  for (const char* name : {"cwd", "Desktop", "run", "home"}) fs::create_directories(sandbox_ / name);
  testing_support::WriteScript(sandbox_ / "open.sh", "echo \"$1\" >> " + Quoted(sandbox_ / "opened") + "\n");
  auto environment = testing_support::ProgramEnvironment(server_.BaseUrl(), sandbox_.path().string());
  environment["ORVANE_MANIFEST_SIGNATURE"] = "required";
  testing_support::ChildProcess downloader({"/usr/bin/orvane-downloader", "--headless", "--dir", directory},
                                           environment, sandbox_ / "cwd", sandbox_ / "out", sandbox_ / "err");
  EXPECT_EQ(downloader.Wait(), 0) << ReadFile(sandbox_ / "err");
  for (const auto& entry : entries) {
    // A name ending in a slash is a directory entry, with no contents to compare.
    if (entry.name.back() == '/') continue;
    // EXPECT_TRUE on the comparison keeps a mismatch from printing whole files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(ReadFile(installDir + "/" + entry.name) == entry.data) << entry.name;
  }
  // The stored value includes its terminating NUL. Appending the literal "\0" would add nothing,
  // since it reads as an empty C string.
  EXPECT_EQ(ReadFile(sandbox_ / "registry/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir"),
            installDir + std::string(1, '\0'));
  ASSERT_TRUE(testing_support::WaitForFile(sandbox_ / "opened", 10));
  // The script appends a line per call, so a second launch would fail this as well as a wrong
  // path.
  EXPECT_EQ(ReadFile(sandbox_ / "opened"), installDir + "/RODudirade.exe\n");

  ASSERT_TRUE(Succeeds(std::string("dpkg --purge ") + kPackage + " >" + Quoted(sandbox_ / "dpkg.log") + " 2>&1"))
      << ReadFile(sandbox_ / "dpkg.log");
  mayBeInstalled_ = false;
  EXPECT_FALSE(PackageKnown());
  std::set<std::string> after;
  for (const auto& path : paths) {
    if (fs::exists(fs::symlink_status(path))) after.insert(path);
  }
  // Equality works both ways: a leftover file is extra in `after`, and a shared directory that was
  // removed is missing from it.
  EXPECT_EQ(after, before);
}

}  // namespace
