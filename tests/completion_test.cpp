// What follows a finished download: the extension rules, and the completion
// after a real extraction, with its record, shortcut and launcher.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/install_outcome.h"
#include "platform/quit_request.h"
#include "tests/support/game_archive.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/window_fixture.h"
#include "tests/support/zip_fixture.h"
#include "ui/resource_ids.h"
#include "ui/task_callbacks.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;

// Drives a real window through the end of a download without any network. The tests share
// process-wide state, the DownloadTask instance and g_extractThread, so SetUp points the former at
// this test's directory, and a test must wait for the extraction before it looks at results.
class CompletionTest : public testing_support::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    demo::Options options;
    options.virtualSize = 1000;
    CreateWindow(options);
    // The directory name contains non-ASCII characters, so each path built from it also tests how
    // UTF-8 passes through recording, launching and messages.
    installDir_ = sandbox_ / "game/Orvane2国际版";
    fs::create_directories(installDir_);
    // The directory is kept in two places, the dialog and the download task. Both have to name the
    // same one, or unpacking and completion would look in different directories.
    dialog_->m_dirText = installDir_;
    DownloadTask::Instance().installDir = installDir_;
  }

  // The download has just finished: the downloading look, then the end.
  void FinishDownload(const std::string& fileName) {
    // The name must be set first, because OnDownloadFinished chooses the next step from its
    // extension.
    DownloadTask::Instance().fileName = fileName;
    OnDownloadStarted();
    OnDownloadFinished();
  }

  // Waits up to 6000 * 10 ms, one minute, and returns at once when no extraction was started.
  // ASSERT leaves only this helper on failure; the calling test runs on with the failure recorded.
  void WaitForExtraction() {
    for (int i = 0; i < 6000 && g_extractThread.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(g_extractThread.load());
  }

  std::string installDir_;
};

// kRedrawOnly and kNothing look the same on the controls; only the number of window updates tells
// them apart.
enum class Path { kInstaller, kArchive, kRedrawOnly, kNothing };

struct ExtensionCase {
  const char* name;
  const char* fileName;
  Path path;
};

void PrintTo(const ExtensionCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test.
// TestWithParam would bring in a second Test base.
class ExtensionTest : public CompletionTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtensionTest, ChoosesTheWayByTheExactExtension) {
  const ExtensionCase& c = GetParam();
  // Repeats the steps of FinishDownload by hand, because the update count must be taken between
  // the start and the end of the download.
  DownloadTask::Instance().fileName = c.fileName;
  OnDownloadStarted();
  const int updates = window().updates();
  OnDownloadFinished();
  // Matters for the archive rows, where the phase and controls are read only after the thread has
  // ended. The other rows pass straight through.
  WaitForExtraction();

  const std::string label = control(IDC_STATIC).GetText();
  switch (c.path) {
    case Path::kInstaller:
      EXPECT_EQ(label, "下载完成");
      EXPECT_TRUE(control(IDC_RUN).IsVisible());
      EXPECT_TRUE(control(IDC_RUN).IsEnabled());
      EXPECT_TRUE(control(IDC_DIR).IsEnabled());
      EXPECT_EQ(dialog_->m_progress, 1.0f);
      EXPECT_EQ(dialog_->m_phase.load(), kPhaseNone);
      EXPECT_EQ(GetInstallOutcome(), InstallOutcome::kInstallerReady);
      break;
    case Path::kArchive:
      EXPECT_EQ(label, "下载完成 开始解压");
      EXPECT_TRUE(control(IDC_RUN).IsVisible());
      EXPECT_FALSE(control(IDC_RUN).IsEnabled());
      EXPECT_FALSE(control(IDC_DIR).IsEnabled());
      // The extraction ran (on a missing archive) and completion is due.
      EXPECT_EQ(dialog_->m_phase.load(), kPhaseExtracted);
      break;
    case Path::kRedrawOnly:
    case Path::kNothing:
      // The downloading look stays as it was: no label and Cancel still visible. The outcome alone
      // records that the file was neither run nor unpacked.
      EXPECT_EQ(label, "");
      EXPECT_TRUE(control(IDCANCEL).IsVisible());
      EXPECT_FALSE(control(IDC_RUN).IsVisible());
      EXPECT_EQ(dialog_->m_phase.load(), kPhaseNone);
      EXPECT_EQ(GetInstallOutcome(), InstallOutcome::kNeitherRunNorUnpacked);
      // With 5 updates before the end, "client.Zip" must lead to 6 and "client" must stay at 5.
      EXPECT_EQ(window().updates(), updates + (c.path == Path::kRedrawOnly ? 1 : 0));
      break;
  }
  if (c.path == Path::kInstaller || c.path == Path::kArchive) {
    EXPECT_FALSE(control(IDOK).IsVisible());
    EXPECT_FALSE(control(IDCANCEL).IsVisible());
  }
}

// An extension counts in all lower or all upper case, so "Setup.Exe" is not an installer. Only the
// part after the last dot matters, which makes "client.tar.zip" an archive. A name ending in a dot
// has an empty extension and still causes a redraw, while a name without a dot causes none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionTest,
    ::testing::Values(ExtensionCase{"setup_exe", "setup.exe", Path::kInstaller},
                      ExtensionCase{"SETUP_EXE", "SETUP.EXE", Path::kInstaller},
                      ExtensionCase{"Setup_Exe", "Setup.Exe", Path::kRedrawOnly},
                      ExtensionCase{"client_zip", "client.zip", Path::kArchive},
                      ExtensionCase{"CLIENT_ZIP", "CLIENT.ZIP", Path::kArchive},
                      ExtensionCase{"client_Zip", "client.Zip", Path::kRedrawOnly},
                      ExtensionCase{"client_tar_zip", "client.tar.zip", Path::kArchive},
                      ExtensionCase{"no_dot", "client", Path::kNothing},
                      ExtensionCase{"ending_in_dot", "client.", Path::kRedrawOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// Works on a copy, byte by byte. That is correct for UTF-8 too, since no byte of a multi-byte
// character equals '/'.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Completion against a real archive, with the store, the desktop and the
// open command in the sandbox.
class InstallTest : public CompletionTest {
 protected:
  void SetUp() override {
    // The window and its settings must exist before the lines below change them.
    CompletionTest::SetUp();
    fs::create_directories(desktop_);
    // Writes down the opened path and the working directory. The text goes to a .part file that is
    // then renamed, so a test that sees `opened_` appear can read it complete.
    testing_support::WriteScript(sandbox_ / "open.sh",
                                 "echo \"$1|$PWD\" >> '" + opened_ + ".part' && mv '" + opened_ + ".part' '" +
                                     opened_ + "'\n");
    // The check trusts only the fixture's CA, so the signer given to a launcher decides whether it
    // may start.
    dialog_->m_settings.trustedCerts = platform::TrustedCerts::File(testing_support::Certs().caCert);
    // Held by the fixture so that the variable stays set for the whole test, through completion,
    // and not just during SetUp.
    desktopEnv_ = std::make_unique<ScopedEnv>("XDG_DESKTOP_DIR", desktop_);
  }

  // Unpacks an archive of `entries` as the finished download would.
  void Unpack(std::vector<testing_support::ZipEntrySpec> entries) {
    ASSERT_TRUE(testing_support::WriteZip(Archive(), entries));
    ::testing::internal::CaptureStdout();
    // The capture also covers what the extraction prints from its thread, so it ends only after
    // the wait.
    FinishDownload("client.zip");
    WaitForExtraction();
    ::testing::internal::GetCapturedStdout();
    // This phase says that the extraction has ended, not that it worked; failed and damaged
    // archives get here too.
    ASSERT_EQ(dialog_->m_phase.load(), kPhaseExtracted);
    // The tests call OnTimer(1) themselves so that completion runs at a known point. The timer is
    // started all the same, to let them see that completion stops it.
    dialog_->m_timerId = window().StartTimer(1, 1000);
  }

  std::string Archive() const { return installDir_ + "/client.zip"; }
  // The store keeps a registry value as a file: the key is the directory path and the value's name
  // is the file name.
  std::string Recorded() const {
    return registryDir_ + "/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir";
  }
  std::string Shortcut() const { return desktop_ + "/Orvane2.desktop"; }

  std::string desktop_ = sandbox_ / "Desktop";
  std::string opened_ = sandbox_ / "opened";
  std::string registryDir_ = sandbox_ / "registry";
  std::unique_ptr<ScopedEnv> desktopEnv_;
};

// Follows one good installation through its effects in turn: archive removed, directory recorded,
// shortcut made, launcher opened, Wine's registry written, quit requested.
TEST_F(InstallTest, CompletesOnceAfterTheArchiveIsUnpacked) {
  Unpack(testing_support::GameEntries(sandbox_.path().string(), 4096));
  dialog_->OnTimer(1);
  // Completion does not end within the timer call, so this must come before any result is
  // examined. The other install tests keep the same order.
  ASSERT_TRUE(FinishProgramCheck());

  EXPECT_FALSE(fs::exists(Archive()));
  // The stored string includes its terminating zero byte, which has to be part of the comparison.
  EXPECT_EQ(ReadFile(Recorded()), installDir_ + std::string(1, '\0'));
  EXPECT_TRUE(fs::exists(Shortcut()));
  ASSERT_TRUE(testing_support::WaitForFile(opened_, 10));
  // The part after the bar is the working directory: the launcher must start in the install
  // directory and not in that of this program.
  EXPECT_EQ(ReadFile(opened_), installDir_ + "/RODudirade.exe|" + installDir_ + "\n");
  // Wine was told where the game lies, in the view a 32-bit launcher reads.
  EXPECT_EQ(ReadFile(sandbox_ / "prefix/reg-add"),
            "add\nHKLM\\Software\\Quillmark\\orv2_cn\n/v\nInstallDir\n/t\nREG_SZ\n/d\nZ:" +
                Backslashed(installDir_) + "\n/f\n/reg:32\n");
  EXPECT_EQ(GetInstallOutcome(), InstallOutcome::kInstalled);
  // What the player last reads before the window goes.
  EXPECT_EQ(control(IDC_STATIC).GetText(), "安装完成，正在启动游戏…");
  EXPECT_EQ(dialog_->m_progressBar.m_fraction, 1.0f);
  EXPECT_FALSE(window().TimerRunning(1));
  EXPECT_TRUE(QuitWith(1));

  // A further tick before the quit request is handled does nothing again.
  testing_support::WriteFile(Archive(), "downloaded again");
  // A new file has been put in the archive's place. It would be deleted if completion ran again,
  // and a new quit request or message would show up below.
  dialog_->OnTimer(1);
  ASSERT_TRUE(FinishProgramCheck());
  EXPECT_TRUE(fs::exists(Archive()));
  EXPECT_FALSE(platform::QuitRequested());
  EXPECT_TRUE(messages_.messages().empty());
}

// The launcher is opened only with a trusted signature. A refused one is
// said, and nothing is left that would start it: no record, no shortcut. The
// unpacked files stay, and the program ends either way.
enum class LauncherSigner { kTrusted, kNone, kStranger, kWebServer, kMissing };

struct LauncherCase {
  const char* name;
  LauncherSigner signer;
  const char* reason = "";  // the line under the refusal, after the launcher's path
};

void PrintTo(const LauncherCase& c, std::ostream* out) { *out << c.name; }

// Each row installs a complete game and varies only the launcher's signer or its presence.
class LauncherTrustTest : public InstallTest, public ::testing::WithParamInterface<LauncherCase> {};

TEST_P(LauncherTrustTest, OpensATrustedLauncherAndSaysWhenItRefusesOne) {
  const testing_support::SigningCerts& certs = testing_support::Certs();
  // Stays null for kNone, which makes MinimalPeSignedBy return an unsigned program.
  const testing_support::CertPair* signer = nullptr;
  switch (GetParam().signer) {
    case LauncherSigner::kTrusted:
    // A missing launcher is signed properly and just renamed, so the refusal can only come from
    // the file not being there.
    case LauncherSigner::kMissing: signer = &certs.signer; break;
    case LauncherSigner::kStranger: signer = &certs.stranger; break;
    // Issued by the trusted CA, but for a web server.
    case LauncherSigner::kWebServer: signer = &certs.webServer; break;
    case LauncherSigner::kNone: break;
  }
  auto entries = testing_support::GameEntries(sandbox_.path().string(), 4096);
  // The test replaces the first entry's data on the assumption that it is the launcher; this
  // guards against a change of order in GameEntries.
  ASSERT_EQ(entries.front().name, "RODudirade.exe");
  entries.front().data = testing_support::MinimalPeSignedBy(sandbox_.path().string(), signer);
  // Empty data would mean that the fixture could not be made, and a refusal would then say nothing
  // about the signature.
  ASSERT_FALSE(entries.front().data.empty());
  // Only the name differs: the launcher the record would name is not there.
  if (GetParam().signer == LauncherSigner::kMissing) entries.front().name = "RODudirade.ex_";
  Unpack(entries);
  dialog_->OnTimer(1);
  ASSERT_TRUE(FinishProgramCheck());

  EXPECT_FALSE(fs::exists(Archive()));
  // The unpacked files are checked byte for byte before the outcomes part, so they have to be
  // there after a refusal as well.
  EXPECT_EQ(ReadFile(installDir_ + "/" + entries.front().name), entries.front().data);
  EXPECT_EQ(ReadFile(installDir_ + "/readme.txt"), entries.back().data);
  EXPECT_TRUE(QuitWith(1));
  if (GetParam().signer == LauncherSigner::kTrusted) {
    EXPECT_EQ(ReadFile(Recorded()), installDir_ + std::string(1, '\0'));
    EXPECT_TRUE(fs::exists(Shortcut()));
    EXPECT_EQ(GetInstallOutcome(), InstallOutcome::kInstalled);
    ASSERT_TRUE(testing_support::WaitForFile(opened_, 10));
    EXPECT_EQ(ReadFile(opened_), installDir_ + "/RODudirade.exe|" + installDir_ + "\n");
    EXPECT_TRUE(messages_.messages().empty());
  } else {
    // Comparing the whole list requires exactly one message, with the launcher's full path and the
    // row's reason.
    EXPECT_EQ(messages_.messages(), std::vector<std::string>{"文件签名无效，已阻止运行\n" + installDir_ +
                                                             "/RODudirade.exe: " + GetParam().reason});
    EXPECT_EQ(GetInstallOutcome(), InstallOutcome::kSignatureRefused);
    EXPECT_FALSE(fs::exists(Recorded()));
    // Stronger than the line above: not even the store's directory may have been made, so nothing
    // was recorded under another key either.
    EXPECT_FALSE(fs::exists(registryDir_));
    EXPECT_FALSE(fs::exists(Shortcut()));
    // Here the wait has to run out, so its limit is short; where the launcher is expected the
    // limit is 10 and the wait ends once the file appears.
    EXPECT_FALSE(testing_support::WaitForFile(opened_, 1));
  }
}

// The trusted row leaves the reason at its default, since no message is expected there. The others
// each need a different text, so the player can tell the causes apart.
INSTANTIATE_TEST_SUITE_P(Signatures, LauncherTrustTest,
                         ::testing::Values(LauncherCase{"trusted", LauncherSigner::kTrusted},
                                           LauncherCase{"unsigned", LauncherSigner::kNone, "unsigned"},
                                           LauncherCase{"untrusted_signer", LauncherSigner::kStranger,
                                                        "signature by an untrusted publisher"},
                                           // Its own reason: the publisher used the wrong certificate.
                                           LauncherCase{"not_for_code_signing", LauncherSigner::kWebServer,
                                                        "signer's certificate does not allow code signing"},
                                           LauncherCase{"missing", LauncherSigner::kMissing, "file cannot be read"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Said, not ignored: the game's programs would not find their folder.
TEST_F(InstallTest, AStoreThatCannotBeWrittenIsToldAndShortcutAndLauncherStillCome) {
  // A file where the store's root directory would have to be made.
  testing_support::WriteFile(sandbox_ / "blocked", "a file");
  // The parent is a regular file, so no directory can be created below it, whatever rights the
  // test runs with. It must be set before completion runs.
  dialog_->m_settings.registryDir = sandbox_ / "blocked/registry";
  Unpack(testing_support::GameEntries(sandbox_.path().string(), 4096));
  dialog_->OnTimer(1);
  ASSERT_TRUE(FinishProgramCheck());

  EXPECT_FALSE(fs::exists(sandbox_ / "blocked/registry"));
  EXPECT_TRUE(fs::exists(Shortcut()));
  EXPECT_TRUE(testing_support::WaitForFile(opened_, 10));
  EXPECT_TRUE(QuitWith(1));
  ASSERT_EQ(messages_.messages().size(), 1u);
  // `/` binds tighter than `+`, so the sandbox path is joined first and then placed in the
  // message. The full path of the value must appear along with the reason.
  EXPECT_EQ(messages_.messages()[0], "无法记录安装目录\n" + sandbox_ / "blocked/registry" +
                                         "/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir: its key cannot be "
                                         "created or opened");
}

TEST_F(InstallTest, AFailedExtractionKeepsTheArchiveAndInstallsNothing) {
  // "data" is a file, so the entries below it cannot be written.
  testing_support::WriteFile(installDir_ + "/data", "in the way");
  // Unpack's own assertions hold even here, because the phase is reached after a failure too;
  // m_extractSucceeded below carries the result.
  Unpack(testing_support::GameEntries(sandbox_.path().string(), 4096));
  EXPECT_FALSE(dialog_->m_extractSucceeded.load());
  dialog_->OnTimer(1);
  ASSERT_TRUE(FinishProgramCheck());

  // The first entry that could not be written, and the system's reason.
  ASSERT_EQ(messages_.messages().size(), 1u);
  const std::string message = messages_.messages()[0];
  // rfind with position 0 succeeds only if the message begins with this text. Which entry below
  // data/ failed first is left open.
  EXPECT_EQ(message.rfind("解压失败，无法写入文件：" + installDir_ + "/data/", 0), 0u) << message;
  EXPECT_NE(message.find("（Not a directory）"), std::string::npos) << message;
  // Kept for the next Start to unpack again.
  EXPECT_TRUE(fs::exists(Archive()));
  EXPECT_FALSE(fs::exists(Recorded()));
  EXPECT_FALSE(fs::exists(Shortcut()));
  // The launcher could not have been opened either; with no record and no shortcut, this shows
  // that completion stopped before all of its later steps.
  EXPECT_FALSE(testing_support::WaitForFile(opened_, 1));
  EXPECT_EQ(GetInstallOutcome(), InstallOutcome::kExtractionFailed);
  EXPECT_FALSE(window().TimerRunning(1));
  EXPECT_TRUE(QuitWith(1));
}

// The counterpart of the test above: both end as kExtractionFailed, but an archive that is itself
// bad is deleted, while one that merely could not be written out is kept.
TEST_F(InstallTest, ADamagedArchiveIsRemovedSoTheNextStartFetchesItAgain) {
  auto entries = testing_support::GameEntries(sandbox_.path().string(), 4096);
  // Only the last entry gets a wrong checksum, so one bad entry has to be enough to condemn the
  // whole archive.
  entries.back().badCrc = true;
  Unpack(entries);
  dialog_->OnTimer(1);
  ASSERT_TRUE(FinishProgramCheck());

  EXPECT_EQ(messages_.messages(), std::vector<std::string>{"安装包已损坏，请重新开始下载"});
  EXPECT_FALSE(fs::exists(Archive()));
  EXPECT_FALSE(fs::exists(Recorded()));
  EXPECT_FALSE(fs::exists(Shortcut()));
  EXPECT_EQ(GetInstallOutcome(), InstallOutcome::kExtractionFailed);
  EXPECT_TRUE(QuitWith(1));
}

// A launcher whose certificate expired after it was signed, timestamped by
// an authority only the timestamp certificates vouch for: it starts only
// when the window's settings name them.
struct LapsedLauncherCase {
  const char* name;
  bool timestampCertsNamed;
  bool started;
};

void PrintTo(const LapsedLauncherCase& c, std::ostream* out) { *out << c.name; }

// Both rows install the same launcher; the only difference is whether the settings name the
// timestamp CA.
class LapsedLauncherTest : public InstallTest,
                           public ::testing::WithParamInterface<LapsedLauncherCase> {};

TEST_P(LapsedLauncherTest, StartsWhenItsTimestampIsTrusted) {
  const testing_support::SigningCerts& certs = testing_support::Certs();
  testing_support::WriteFile(sandbox_ / "launcher.exe", testing_support::MinimalPe());
  testing_support::SignOptions options;
  options.rfc3161Authority = &certs.ownTimestamper;
  options.time = testing_support::kPastSigningTime;
  // The launcher is signed on disk, outside the archive, and its bytes then replace the first
  // entry, which is the launcher's place in GameEntries.
  ASSERT_TRUE(testing_support::SignFile(sandbox_ / "launcher.exe", sandbox_ / "signed.exe", certs.lapsed,
                                        options));
  auto entries = testing_support::GameEntries(sandbox_.path().string(), 4096);
  entries.front().data = ReadFile(sandbox_ / "signed.exe");
  // Has to be set before the timer call, which starts the check that uses it.
  if (GetParam().timestampCertsNamed) dialog_->m_settings.timestampCerts = certs.timestampCaCert;
  Unpack(entries);
  dialog_->OnTimer(1);
  ASSERT_TRUE(FinishProgramCheck());

  // The result of the wait is compared with the expectation itself, so one line covers both rows:
  // the file must come within the longer limit, or must still be absent when the shorter one ends.
  EXPECT_EQ(testing_support::WaitForFile(opened_, GetParam().started ? 10 : 1), GetParam().started);
  EXPECT_EQ(fs::exists(Shortcut()), GetParam().started);
  EXPECT_EQ(GetInstallOutcome(),
            GetParam().started ? InstallOutcome::kInstalled : InstallOutcome::kSignatureRefused);
}

INSTANTIATE_TEST_SUITE_P(Cases, LapsedLauncherTest,
                         ::testing::Values(LapsedLauncherCase{"timestamp_certs_named", true, true},
                                           LapsedLauncherCase{"timestamp_certs_not_named", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
