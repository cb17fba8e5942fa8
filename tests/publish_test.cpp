// orvane-publish's command line: its help, the expiry it writes, and the
// certificates it refuses because the downloader would refuse them.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/task_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

using testing_support::Certs;
using testing_support::CertPair;
using testing_support::ReadFile;

// Runs orvane-publish with `arguments` (already quoted); its status, and
// what it printed in `out` and `err`.
int Publish(const testing_support::Sandbox& box, const std::string& arguments, std::string& out,
            std::string& err) {
  // std::system hands this string to a shell. The two redirect targets are quoted here, while
  // `arguments` goes in bare so that it can hold several words. A single quote inside a sandbox
  // path would end the quoting early, so paths must not contain one.
  const std::string command = std::string(ORVANE_PUBLISH) + " " + arguments + " >'" + box / "out" + "' 2>'" +
                              box / "err" + "'";
  // The shell waits for the program, so both output files are complete when they are read below.
  // The result is a wait status, not an exit code.
  const int status = std::system(command.c_str());
  out = ReadFile(box / "out");
  err = ReadFile(box / "err");
  // On Linux an exit code of 2 arrives as 512, and WEXITSTATUS turns it back into 2. Anything
  // other than a normal exit becomes -1, a value no test here expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that is neither an archive nor an installer: nothing in it to check.
std::string FileArguments(const testing_support::Sandbox& box, const CertPair& signer) {
  // Six bytes: the size=6 and virtualSize = 6 further down depend on this text.
  testing_support::WriteFile(box / "game.bin", "a game");
  // The output folder is the sandbox itself, so the manifest and its signature land beside
  // game.bin and the captured out and err. Callers append further options to the returned string,
  // which is why it ends after a complete quoted argument.
  return "--file '" + box / "game.bin" + "' --url http://127.0.0.1:1/files/client.zip --signer '" + signer.cert +
         "' --key '" + signer.key + "' --out '" + box.path().string() + "'";
}

// Help that was asked for and help after a mistake differ in stream and status: standard output
// with 0, standard error with 2.
TEST(PublishCommand, HelpGoesToStandardOutputAndSucceeds) {
  testing_support::Sandbox box;
  std::string out, err;
  EXPECT_EQ(Publish(box, "--help", out, err), 0);
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" check that gives 0 or npos.
  EXPECT_EQ(out.rfind("usage: orvane-publish --file FILE", 0), 0u) << out;
  EXPECT_NE(out.find("--expires"), std::string::npos) << out;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Publish(box, "--bogus", out, err), 2);
  EXPECT_EQ(err.rfind("usage: ", 0), 0u) << err;
}

// The printed report repeats the manifest, so the person publishing can compare it with what was
// intended.
TEST(PublishCommand, PrintsWhatItWrote) {
  testing_support::Sandbox box;
  std::string out, err;
  ASSERT_EQ(Publish(box, FileArguments(box, Certs().signer), out, err), 0) << err;
  const std::string manifest = ReadFile(box / "JWDownload.txt");
  // `/` binds tighter than `+`, so the whole literal, report text included, is joined to the
  // sandbox path. The expected result is the file's full path, a colon, then the manifest's lines
  // indented by two spaces and ended by a plain line feed, unlike the CR LF in the file.
  EXPECT_NE(out.find("wrote " + box / "JWDownload.txt:\n  [section]\n  url=http://127.0.0.1:1/files/client.zip\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  size=6\n"), std::string::npos) << out;
  EXPECT_NE(out.find("wrote " + box / "JWDownload.txt.p7s: "), std::string::npos) << out;
}

// The expiry is signed with the rest; the downloader takes the manifest
// until then. One already past, or in another form, is refused here.
TEST(PublishCommand, WritesTheExpiryTheDownloaderHonours) {
  // The test goes the whole way round: publish, serve the two files, then let the downloader's own
  // code accept them. The refusals come last, in a sandbox of their own.
  testing_support::Sandbox box;
  std::string out, err;
  ASSERT_EQ(Publish(box, FileArguments(box, Certs().signer) + " --expires 2999-12-31T23:59:59Z", out, err), 0)
      << err;
  const std::string manifest = ReadFile(box / "JWDownload.txt");
  // The line breaks on both sides show that the expiry stands on a line of its own and was written
  // exactly as given.
  EXPECT_NE(manifest.find("\r\nexpires=2999-12-31T23:59:59Z\r\n"), std::string::npos) << manifest;

  demo::Options options;
  options.virtualSize = 6;
  // The manifest and signature are served byte for byte as published, since the signature covers
  // those exact bytes.
  options.manifestBody = manifest;
  options.manifestSignature = ReadFile(box / "JWDownload.txt.p7s");
  demo::Server server;
  ASSERT_TRUE(server.Start(options));
  DownloadTask& task = testing_support::ResetTask();
  task.settings.manifestUrl = server.BaseUrl() + "/JWDownload.txt";
  // Only the CA is trusted, so the signer's certificate has to chain up to it. With the signature
  // also required, a manifest that merely parses would not be enough for FetchManifest to succeed.
  task.settings.trustedCerts = platform::TrustedCerts::File(Certs().caCert);
  task.settings.manifestSignatureRequired = true;
  task.settings.traceManifestFetch = false;
  EXPECT_TRUE(task.FetchManifest());
  EXPECT_FALSE(task.manifestExpired);

  // A fresh sandbox is needed because the first already holds a JWDownload.txt, which would defeat
  // the check at the end that none was written.
  testing_support::Sandbox other;
  // A well-formed time that has passed gives status 1.
  EXPECT_EQ(Publish(other, FileArguments(other, Certs().signer) + " --expires 2001-01-01T00:00:00Z", out, err), 1);
  EXPECT_NE(err.find("already passed"), std::string::npos) << err;
  // A date without its time of day is a mistake in the command line, so the status is 2 and not 1.
  EXPECT_EQ(Publish(other, FileArguments(other, Certs().signer) + " --expires 2999-12-31", out, err), 2);
  EXPECT_FALSE(std::filesystem::exists(other / "JWDownload.txt"));
}

// What a player would refuse is refused here, before anything is written:
// the arguments reach the program as they are, control characters included.
struct InputCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> arguments;  // after the file, the signer and the folder
  // Text that standard error must contain; the table uses the option at fault, so a refusal for
  // some other reason fails the test.
  const char* said;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// InputCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class PublishRefusesInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(PublishRefusesInput, BeforeWritingAnything) {
  testing_support::Sandbox box;
  testing_support::WriteFile(box / "game.bin", "a game");
  // `site` does not exist yet, so its absence afterwards proves that the refusal came before the
  // folder was made.
  std::vector<std::string> arguments{ORVANE_PUBLISH, "--file", box / "game.bin", "--signer", Certs().signer.cert,
                                     "--key", Certs().signer.key, "--out", box / "site"};
  // All that comes before the case's own arguments is valid, which leaves the tabled value as the
  // only cause for refusal.
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  testing_support::ChildProcess publish(arguments, {}, box.path().string(), box / "out", box / "err");
  EXPECT_EQ(publish.Wait(), 2);
  EXPECT_NE(ReadFile(box / "err").find(GetParam().said), std::string::npos) << ReadFile(box / "err");
  EXPECT_FALSE(std::filesystem::exists(box / "site"));
}

// The line break case would otherwise add size= and sha256= lines of its own to a manifest whose
// lines end in CR LF. The mirror, name and piece size cases carry a good --url, so the refusal has
// to name the later option. Piece sizes are tried on both sides of the permitted range:
// 999999999999 is above what 32 bits hold (4294967295), and 1000 is too small.
INSTANTIATE_TEST_SUITE_P(
    Table, PublishRefusesInput,
    ::testing::Values(
        InputCase{"line_break_in_address", {"--url", "http://127.0.0.1:1/a.zip\r\nsize=1\r\nsha256=00"}, "--url"},
        InputCase{"file_address", {"--url", "file:///etc/passwd"}, "--url"},
        InputCase{"ftp_mirror", {"--url", "http://127.0.0.1:1/a.zip", "--mirror", "ftp://127.0.0.1/a.zip"}, "--mirror"},
        InputCase{"name_with_folder", {"--url", "http://127.0.0.1:1/a.zip", "--name", "../x.zip"}, "--name"},
        InputCase{"name_with_tab", {"--url", "http://127.0.0.1:1/a.zip", "--name", "a\tb.zip"}, "--name"},
        InputCase{"huge_pieces", {"--url", "http://127.0.0.1:1/a.zip", "--piece-size", "999999999999"}, "--piece-size"},
        InputCase{"tiny_pieces", {"--url", "http://127.0.0.1:1/a.zip", "--piece-size", "1000"}, "--piece-size"}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder is made when missing; the files are renamed into place, so a
// link standing there is replaced, not written through; a key others may
// read is pointed out.
TEST(PublishCommand, MakesTheFolderReplacesLinksAndWarnsOfAnOpenKey) {
  testing_support::Sandbox box;
  testing_support::WriteFile(box / "game.bin", "a game");
  // The link below points here; a write that followed the link would change this text.
  testing_support::WriteFile(box / "victim", "untouched");
  std::filesystem::copy_file(Certs().signer.key, box / "open.key");
  // Mode 0644 lets group and others read the key, and the warning is expected to print it as 644.
  std::filesystem::permissions(box / "open.key", std::filesystem::perms(0644));
  std::filesystem::create_directories(box / "site");
  // The link stands in `site`, while the first run writes to `site/deeper/`. Only the second run
  // meets it.
  std::filesystem::create_symlink(box / "victim", box / "site/JWDownload.txt");
  testing_support::ChildProcess publish({ORVANE_PUBLISH, "--file", box / "game.bin", "--url",
                                         "http://127.0.0.1:1/a.zip", "--signer", Certs().signer.cert, "--key",
                                         box / "open.key", "--out", box / "site/deeper/"},
                                        {}, box.path().string(), box / "out", box / "err");
  // An open key earns a warning only; publishing still succeeds.
  EXPECT_EQ(publish.Wait(), 0) << ReadFile(box / "err");
  EXPECT_NE(ReadFile(box / "err").find("warning: other users may read the key " + box / "open.key" + " (mode 644)"),
            std::string::npos)
      << ReadFile(box / "err");
  EXPECT_TRUE(std::filesystem::exists(box / "site/deeper/JWDownload.txt.p7s"));

  // The same key with mode 0600, so that the second run can be held to an empty standard error.
  std::filesystem::copy_file(Certs().signer.key, box / "closed.key");
  std::filesystem::permissions(box / "closed.key", std::filesystem::perms(0600));
  testing_support::ChildProcess again({ORVANE_PUBLISH, "--file", box / "game.bin", "--url",
                                       "http://127.0.0.1:1/a.zip", "--signer", Certs().signer.cert, "--key",
                                       box / "closed.key", "--out", box / "site"},
                                      {}, box.path().string(), box / "out", box / "err");
  EXPECT_EQ(again.Wait(), 0) << ReadFile(box / "err");
  EXPECT_EQ(ReadFile(box / "err"), "");
  // These three checks belong together: the target kept its text, the link is gone, and a regular
  // manifest stands in its place. That is the result of a rename over the link; opening the path
  // for writing would have changed `victim` and left the link.
  EXPECT_EQ(ReadFile(box / "victim"), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(box / "site/JWDownload.txt"));
  EXPECT_NE(ReadFile(box / "site/JWDownload.txt").find("url=http://127.0.0.1:1/a.zip\r\n"), std::string::npos);
}

// The game's program as players would judge it: the launcher at the top of
// an archive, or an installer, must carry a signature under the certificates
// the downloader is built with (--trusted; the signer's own by default).
enum class Program { kSigned, kUnsigned, kStranger, kNone };

struct ProgramCase {
  const char* name;
  const char* file;  // the published file's name
  Program program;
  // By default the signer's own certificate is the anchor; with the CA, anything that chains to it
  // passes.
  bool trustTheCa;   // --trusted with the CA instead of the default
  const char* said;  // in the refusal; null: published
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class PublishJudgesTheProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(PublishJudgesTheProgram, AsPlayersWould) {
  const ProgramCase& c = GetParam();
  testing_support::Sandbox box;
  // kUnsigned and kNone both give a null signer. They part ways below, where kNone leaves the
  // program out of the archive.
  const CertPair* signer = c.program == Program::kSigned     ? &Certs().signer
                           : c.program == Program::kStranger ? &Certs().stranger
                                                             : nullptr;
  const std::string program = testing_support::MinimalPeSignedBy(box.path().string(), signer);
  const std::string file = box / c.file;
  const std::string extension = std::filesystem::path(c.file).extension().string();
  // The two spellings cover the names in the table. Any other extension gets the program's bytes
  // as the file itself.
  if (extension == ".zip" || extension == ".ZIP") {
    std::vector<testing_support::ZipEntrySpec> entries{{"data/readme.txt", "read me"}};
    // For kNone the archive still holds data/readme.txt, so it is refused for the missing launcher
    // and not for being empty.
    if (c.program != Program::kNone) entries.push_back({"RODudirade.exe", program});
    ASSERT_TRUE(testing_support::WriteZip(file, entries));
  } else {
    testing_support::WriteFile(file, program);
  }
  std::vector<std::string> arguments{ORVANE_PUBLISH, "--file", file, "--url", "http://127.0.0.1:1/g",
                                     "--signer", Certs().signer.cert, "--key", Certs().signer.key, "--out",
                                     box / "site"};
  if (c.trustTheCa) arguments.insert(arguments.end(), {"--trusted", Certs().caCert});
  testing_support::ChildProcess publish(arguments, {}, box.path().string(), box / "out", box / "err");
  const int status = publish.Wait();
  const std::string err = ReadFile(box / "err");
  if (c.said == nullptr) {
    EXPECT_EQ(status, 0) << err;
    EXPECT_TRUE(std::filesystem::exists(box / "site/JWDownload.txt.p7s"));
    return;
  }
  // Status 1, not 2: the command line is in order and it is the file's content that is refused.
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("players would refuse to start the game's program: "), std::string::npos) << err;
  EXPECT_NE(err.find(c.said), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(box / "site"));
}

// GAME.ZIP shows that the extension is matched whatever its case. The stranger is judged against
// the CA and has a signature, so it must be called untrusted and not unsigned.
INSTANTIATE_TEST_SUITE_P(
    Table, PublishJudgesTheProgram,
    ::testing::Values(ProgramCase{"signed_launcher", "game.zip", Program::kSigned, false, nullptr},
                      ProgramCase{"signed_under_the_ca", "GAME.ZIP", Program::kSigned, true, nullptr},
                      ProgramCase{"unsigned_launcher", "game.zip", Program::kUnsigned, false, "unsigned"},
                      ProgramCase{"stranger_launcher", "game.zip", Program::kStranger, true, "untrusted"},
                      ProgramCase{"no_launcher", "game.zip", Program::kNone, false, "holds no RODudirade.exe"},
                      ProgramCase{"unsigned_installer", "setup.exe", Program::kUnsigned, false, "unsigned"},
                      ProgramCase{"signed_installer", "setup.exe", Program::kSigned, false, nullptr},
                      // Neither run nor unpacked by the downloader: nothing to judge.
                      ProgramCase{"other_name", "game.bin", Program::kUnsigned, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  // A function instead of a reference, so that Certs() is called inside the running test and not
  // while the table is being built.
  const CertPair& (*signer)();
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class PublishRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PublishRefuses, ACertificateTheDownloaderWouldRefuse) {
  testing_support::Sandbox box;
  std::string out, err;
  EXPECT_EQ(Publish(box, FileArguments(box, GetParam().signer()), out, err), 1);
  EXPECT_NE(err.find(GetParam().reason), std::string::npos) << err;
  // The output folder is the sandbox, which exists already, so the two files are looked for by
  // name.
  EXPECT_FALSE(std::filesystem::exists(box / "JWDownload.txt"));
  EXPECT_FALSE(std::filesystem::exists(box / "JWDownload.txt.p7s"));
}

// The lambdas spell out their return type because a deduced one would be a copy, and then they
// would not convert to the function pointer. A 1024-bit RSA key is rated at about 80 bits of
// strength, below the 112 asked for.
INSTANTIATE_TEST_SUITE_P(
    Certificates, PublishRefuses,
    ::testing::Values(
        RefusedCase{"web_server", []() -> const CertPair& { return Certs().webServer; }, "code-signing"},
        RefusedCase{"expired", []() -> const CertPair& { return Certs().expired; }, "expired"},
        RefusedCase{"not_yet_valid", []() -> const CertPair& { return Certs().early; }, "not valid yet"},
        RefusedCase{"rsa_1024", []() -> const CertPair& { return Certs().weakKey; }, "weaker than 112 bits"},
        RefusedCase{"sha1_signed", []() -> const CertPair& { return Certs().sha1Signed; }, "weak digest"},
        RefusedCase{"md5_signed", []() -> const CertPair& { return Certs().md5Signed; }, "weak digest"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
