// The main window's logic on the headless toolkit: its state after start-up,
// the manifest failure, the keys and commands that do or do not end it, the
// page's new windows, Browse and dragging.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "platform/quit_request.h"
#include "report/request_signing.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/window_fixture.h"
#include "ui/resource_ids.h"

namespace {

namespace fs = std::filesystem;

constexpr char kManifestFailed[] = "获取下载信息失败，请至官网下载最新版本的下载器";
constexpr char kSignatureRefused[] = "文件签名无效，已阻止运行";

class MainWindowTest : public testing_support::WindowFixture {
 protected:
  // Serves `manifestBody` in place of the real manifest when not empty, and
  // initialises a window against the server.
  void CreateWindow(const std::string& manifestBody = std::string()) {
    demo::Options options;
    options.virtualSize = 1000;
    options.fileName = "setup.exe";
    options.manifestBody = manifestBody;
    WindowFixture::CreateWindow(options);
  }
};

TEST_F(MainWindowTest, StartsWithOnlyStartShownAndTheCurrentDirectory) {
  CreateWindow();
  EXPECT_TRUE(messages_.messages().empty());
  EXPECT_FALSE(platform::QuitRequested());
  EXPECT_EQ(DownloadTask::Instance().fileName, "setup.exe");

  EXPECT_EQ(window().GetTitle(), "Orvane下载器");
  EXPECT_EQ(window().GetRect(), (platform::Rect{0, 0, 904, 584}));
  EXPECT_TRUE(control(IDOK).IsVisible());
  EXPECT_FALSE(control(IDCANCEL).IsVisible());
  EXPECT_FALSE(control(IDC_RUN).IsVisible());
  EXPECT_FALSE(control(IDC_PROGRESS).IsVisible());
  EXPECT_EQ(dialog_->m_progressBar.m_fraction, 0.0f);
  EXPECT_EQ(control(IDC_STATIC).GetText(), "");
  for (const auto& each : window().controls()) EXPECT_TRUE(each->IsEnabled()) << each->id();

  EXPECT_EQ(control(IDC_DIR).GetText(), fs::current_path().string());
  EXPECT_EQ(dialog_->m_dirText, fs::current_path().string());
  control(IDC_DIR).Type(std::string(300, 'x'));
  EXPECT_EQ(control(IDC_DIR).GetText(), std::string(260, 'x'));

  // The page of the activity service, for the identifier kept in this directory.
  EXPECT_FALSE(dialog_->m_uid.empty());
  EXPECT_EQ(control(IDC_BROWSER).address(), BuildActivityPageUrl(settings_.activityUrl, settings_.signingKey, dialog_->m_uid));
  // The frames keep the size of their bitmaps.
  EXPECT_EQ(control(IDC_PROGRESS_TRACK).GetRect(), (platform::Rect{266, 477, 566, 24}));
  EXPECT_EQ(control(IDC_DIR_FRAME).GetRect(), (platform::Rect{266, 533, 414, 40}));
}

TEST_F(MainWindowTest, LabelAndFieldDrawNoBackgroundAndTheLabelIsWhite) {
  CreateWindow();
  const platform::ControlColors label = dialog_->OnCtlColor(control(IDC_STATIC));
  EXPECT_TRUE(label.transparent);
  EXPECT_TRUE(label.hasTextColor);
  EXPECT_EQ(label.red + label.green + label.blue, 3 * 255);
  const platform::ControlColors field = dialog_->OnCtlColor(control(IDC_DIR));
  EXPECT_TRUE(field.transparent);
  EXPECT_FALSE(field.hasTextColor);
  EXPECT_FALSE(dialog_->OnCtlColor(control(IDC_BROWSER)).transparent);
}

// The message as it always was, and below it the address and, when the
// certificates cannot be read, their file.
TEST_F(MainWindowTest, ManifestFailureShowsTheMessageAndWhyThenQuitsWithOne) {
  const std::string readable = sandbox_ / "certs.pem";
  testing_support::WriteFile(readable, testing_support::ReadFile(testing_support::Certs().caCert));
  settings_.trustedCerts = platform::TrustedCerts::File(readable);
  CreateWindow("no manifest here");
  const std::string why = settings_.manifestUrl +
                          ": it names no file (url= and file=), or its size=, sha256= or expires= is malformed";
  EXPECT_EQ(messages_.messages(), std::vector<std::string>{kManifestFailed + ("\n" + why)});
  EXPECT_TRUE(QuitWith(1));
}

TEST_F(MainWindowTest, ManifestFailureNamesAnUnreadableCertificateFile) {
  const std::string missing = sandbox_ / "missing.pem";
  settings_.trustedCerts = platform::TrustedCerts::File(missing);
  CreateWindow("no manifest here");
  ASSERT_EQ(messages_.messages().size(), 1u);
  const std::string tail = "; certificate file unreadable: " + missing;
  const std::string shown = messages_.messages()[0];
  EXPECT_EQ(shown.rfind(kManifestFailed + ("\n" + settings_.manifestUrl + ": "), 0), 0u) << shown;
  ASSERT_GE(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
}

TEST_F(MainWindowTest, EnterEscapeAndTheWindowCloseLeaveItOpen) {
  CreateWindow();
  window().PressKey(platform::Key::kReturn);
  window().PressKey(platform::Key::kEscape);
  window().Close();
  EXPECT_FALSE(platform::QuitRequested());
  EXPECT_TRUE(control(IDOK).IsVisible());
  EXPECT_TRUE(messages_.messages().empty());
}

// Close and Run end the program through the quit request, and the timer goes.
struct EndingCase {
  const char* name;
  int button;
};

void PrintTo(const EndingCase& endingCase, std::ostream* out) { *out << endingCase.name; }

class EndingCommandTest : public MainWindowTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingCommandTest, PostsTheQuitRequestAndStopsTheTimer) {
  CreateWindow();
  control(GetParam().button).Show(true);
  dialog_->m_timerId = window().StartTimer(1, 1000);
  window().Click(GetParam().button);
  ASSERT_TRUE(FinishProgramCheck());
  EXPECT_TRUE(QuitWith(1));
  EXPECT_FALSE(window().TimerRunning(1));
}

INSTANTIATE_TEST_SUITE_P(Commands, EndingCommandTest,
                         ::testing::Values(EndingCase{"close", IDC_CLOSE}, EndingCase{"run", IDC_RUN}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run opens the downloaded installer only when a trusted signer signed it,
// and says so when it refuses; the program ends either way.
enum class Signer { kNone, kTrusted, kStranger };

struct RunCase {
  const char* name;
  Signer signer;
  bool opened;
  const char* reason = "";  // the line under the refusal, after the program's path
};

void PrintTo(const RunCase& runCase, std::ostream* out) { *out << runCase.name; }

class RunCommandTest : public MainWindowTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunCommandTest, OpensTheFileOnlyWithATrustedSignatureAndSaysWhenItRefuses) {
  CreateWindow();
  const testing_support::SigningCerts& certs = testing_support::Certs();
  dialog_->m_settings.trustedCerts = platform::TrustedCerts::File(certs.caCert);
  const std::string marker = sandbox_ / "opened";
  // Written aside and renamed, so the test never reads it half written.
  testing_support::WriteScript(sandbox_ / "open.sh",
                               "echo \"$1|$PWD\" > '" + marker + ".tmp' && mv '" + marker + ".tmp' '" + marker + "'\n");

  const std::string directory = sandbox_ / "game";
  fs::create_directory(directory);
  const std::string path = directory + "/setup.exe";
  const testing_support::CertPair* signer = nullptr;
  if (GetParam().signer != Signer::kNone) {
    signer = GetParam().signer == Signer::kTrusted ? &certs.signer : &certs.stranger;
  }
  const std::string program = testing_support::MinimalPeSignedBy(sandbox_.path().string(), signer);
  ASSERT_FALSE(program.empty());
  testing_support::WriteFile(path, program);
  dialog_->m_dirText = directory;
  DownloadTask::Instance().installDir = directory;

  control(IDC_RUN).Show(true);
  window().Click(IDC_RUN);
  ASSERT_TRUE(FinishProgramCheck());
  EXPECT_TRUE(QuitWith(1));
  if (GetParam().opened) {
    ASSERT_TRUE(testing_support::WaitForFile(marker, 10));
    EXPECT_EQ(testing_support::ReadFile(marker), path + "|" + directory + "\n");
    EXPECT_TRUE(messages_.messages().empty());
  } else {
    EXPECT_EQ(messages_.messages(),
              std::vector<std::string>{std::string(kSignatureRefused) + "\n" + path + ": " + GetParam().reason});
    EXPECT_FALSE(testing_support::WaitForFile(marker, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Signatures, RunCommandTest,
                         ::testing::Values(RunCase{"unsigned", Signer::kNone, false, "unsigned"},
                                           RunCase{"trusted", Signer::kTrusted, true},
                                           RunCase{"untrusted_signer", Signer::kStranger, false,
                                                   "signature by an untrusted publisher"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, MinimiseAndANewWindowOfThePage) {
  CreateWindow();
  window().Show();
  window().Click(IDC_MIN);
  EXPECT_TRUE(window().minimized());
  EXPECT_FALSE(platform::QuitRequested());

  // The page's new window loads in the view, and the window is shown again.
  window().RequestNewWindow("http://127.0.0.1:1/news.html");
  EXPECT_EQ(control(IDC_BROWSER).address(), "http://127.0.0.1:1/news.html");
  EXPECT_FALSE(window().minimized());

  // Other schemes are not loaded, whatever their case; the window stays down.
  window().Click(IDC_MIN);
  for (const char* address : {"file:///etc/passwd", "FILE:///etc/passwd", "javascript:alert(1)",
                              "data:text/html,x", "httpx://127.0.0.1/", "about:blank"}) {
    window().RequestNewWindow(address);
    EXPECT_EQ(control(IDC_BROWSER).address(), "http://127.0.0.1:1/news.html") << address;
  }
  EXPECT_TRUE(window().minimized());
  window().RequestNewWindow("HTTPS://127.0.0.1:1/x");
  EXPECT_EQ(control(IDC_BROWSER).address(), "HTTPS://127.0.0.1:1/x");
}

// --dir is what the field starts with; without it, the current folder.
TEST_F(MainWindowTest, TheFieldStartsWithTheGivenFolder) {
  settings_.startDirectory = "/srv/games";
  CreateWindow();
  EXPECT_EQ(control(IDC_DIR).GetText(), "/srv/games");
}

TEST_F(MainWindowTest, BrowsePutsThePickedFolderIntoTheField) {
  CreateWindow();
  const std::string before = control(IDC_DIR).GetText();
  window().Click(IDC_BROWSER_BUTTON);  // cancelled
  EXPECT_EQ(window().lastPickerTitle(), "请选择安装目录：");
  // It opens where the field points, not at an empty view.
  EXPECT_EQ(window().lastPickerStart(), before);
  EXPECT_EQ(control(IDC_DIR).GetText(), before);
  control(IDC_DIR).SetText(sandbox_ / "games/./");
  window().Click(IDC_BROWSER_BUTTON);
  EXPECT_EQ(window().lastPickerStart(), sandbox_ / "games");
  control(IDC_DIR).SetText(before);

  const std::size_t invalidations = window().invalidations().size();
  window().SetFolderAnswer("/srv/games");
  window().Click(IDC_BROWSER_BUTTON);
  EXPECT_EQ(control(IDC_DIR).GetText(), "/srv/games");
  EXPECT_EQ(dialog_->m_dirText, before);
  // The background under the field is painted again, so no old text stays.
  const auto all = window().invalidations();
  ASSERT_GT(all.size(), invalidations);
  EXPECT_EQ(all.back().area, (platform::Rect{272, 541, 365, 26}));
}

TEST_F(MainWindowTest, DraggingTheBackgroundMovesTheWindowByTheOffset) {
  CreateWindow();
  window().MouseMove(0, {100, 400});
  window().LButtonDown(platform::kMouseLeft, {100, 400});
  EXPECT_TRUE(window().captured());
  window().MouseMove(platform::kMouseLeft, {160, 440});
  EXPECT_EQ(window().GetRect(), (platform::Rect{60, 40, 904, 584}));
  // With Shift or Ctrl held as well it does not move.
  window().MouseMove(platform::kMouseLeft | platform::kMouseShift, {200, 460});
  EXPECT_EQ(window().GetRect(), (platform::Rect{60, 40, 904, 584}));
  window().LButtonUp(0, {200, 460});
  EXPECT_FALSE(window().captured());
}

TEST_F(MainWindowTest, DraggingFromAButtonDoesNotMoveTheWindow) {
  CreateWindow();
  window().MouseMove(0, {750, 540});
  window().LButtonDown(platform::kMouseLeft, {750, 540});
  window().MouseMove(platform::kMouseLeft, {700, 300});
  window().LButtonUp(0, {700, 300});
  EXPECT_EQ(window().GetRect(), (platform::Rect{0, 0, 904, 584}));
}

}  // namespace
