// Start and Pause on the headless window against the demo server: the rules
// for the chosen directory, the refusal while a worker runs, and resuming.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/install_outcome.h"
#include "tests/support/window_fixture.h"
#include "ui/resource_ids.h"

namespace {

namespace fs = std::filesystem;

constexpr char kGameFolder[] = "Orvane2国际版";
constexpr char kInvalidDirectory[] = "请选择有效的安装目录";
constexpr char kAlreadyRunning[] = "程序正在运行中";

demo::Options Served(std::uint64_t size) {
  demo::Options options;
  options.virtualSize = size;
  options.fileName = "setup.exe";
  return options;
}

bool MatchesServedBytes(const std::string& content, std::size_t size) {
  if (content.size() != size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(content[i]) != demo::VirtualByte(i)) return false;
  }
  return true;
}

using StartTest = testing_support::WindowFixture;

// What Start makes of the text in the field.
struct DirectoryCase {
  const char* name;
  const char* text;      // below the sandbox; "" for the empty field
  enum { kNothing, kDirectory, kFile } existing;
  std::size_t padTo;     // > 0: the text is padded with levels to this many characters
  bool accepted;
  const char* created;   // a directory that exists afterwards, below the sandbox ("" none)
  bool relative = false; // typed as is, relative to the sandbox, which is the current directory
  const char* reason = "";  // refused: what the message's second line says after the folder
};

void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }

class DirectoryRuleTest : public StartTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryRuleTest, AcceptsOnlyADirectoryItCanFindOrMake) {
  const DirectoryCase& c = GetParam();
  CreateWindow(Served(1000));
  // Without a file address the worker ends at once, quietly.
  DownloadTask::Instance().url.clear();
  const std::string place = std::string(c.text).empty() ? std::string() : sandbox_ / c.text;
  if (c.existing == DirectoryCase::kDirectory) fs::create_directories(place);
  if (c.existing == DirectoryCase::kFile) testing_support::WriteFile(place, "not a directory");
  std::string text = c.relative ? c.text : place;
  while (c.padTo > 0 && text.size() < c.padTo) text += text.size() + 10 <= c.padTo ? "/aaaaaaaa" : "b";
  // The cut applies to what was typed; the current directory comes after it.
  const std::string cut = c.padTo > 0 ? text.substr(0, c.padTo - 1) : text;
  std::string used = c.relative ? (fs::current_path() / cut).string() : cut;
  // Recorded plainly: "." levels and a trailing separator go.
  if (!used.empty()) used = fs::path(used).lexically_normal().string();
  while (used.size() > 1 && used.back() == '/') used.pop_back();

  PressStart(text);

  if (c.accepted) {
    EXPECT_TRUE(messages_.messages().empty());
    EXPECT_EQ(dialog_->m_dirText, used + "/" + kGameFolder);
    EXPECT_EQ(DownloadTask::Instance().installDir, dialog_->m_dirText);
    EXPECT_GT(DownloadTask::Instance().diskFree, 0.0);
    EXPECT_TRUE(fs::is_directory(dialog_->m_dirText));
  } else {
    // The message as it always was, and below it why.
    const std::string why = used.empty() ? c.reason : used + c.reason;
    EXPECT_EQ(messages_.messages(), std::vector<std::string>{kInvalidDirectory + ("\n" + why)});
    EXPECT_EQ(dialog_->m_dirText, used);
    EXPECT_EQ(DownloadTask::Instance().installDir, "");
    EXPECT_FALSE(g_downloadThread.load());
  }
  if (*c.created != '\0') {
    EXPECT_TRUE(fs::is_directory(sandbox_ / c.created));
  }
  // The field keeps what the user typed.
  EXPECT_EQ(control(IDC_DIR).GetText(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryRuleTest,
    ::testing::Values(
        DirectoryCase{"empty", "", DirectoryCase::kNothing, 0, false, "", false, "no folder was given"},
        DirectoryCase{"existing_directory", "games", DirectoryCase::kDirectory, 0, true, ""},
        DirectoryCase{"missing_levels_created", "a/b/c", DirectoryCase::kNothing, 0, true, "a/b/c"},
        DirectoryCase{"a_file", "file.txt", DirectoryCase::kFile, 0, false, "", false, ": not a folder"},
        // A separator at the end, or "." levels, are taken plainly.
        DirectoryCase{"trailing_separator", "x/y/", DirectoryCase::kNothing, 0, true, "x/y"},
        DirectoryCase{"dot_levels", "./p/./q//", DirectoryCase::kNothing, 0, true, "p/q"},
        DirectoryCase{"cut_to_259_characters", "long", DirectoryCase::kNothing, 260, true, "long"},
        // The install record and the shortcut are read from anywhere: a
        // relative text is taken from the current directory.
        DirectoryCase{"relative_directory", "games", DirectoryCase::kDirectory, 0, true, "", true},
        DirectoryCase{"relative_missing_levels", "a/b/c", DirectoryCase::kNothing, 0, true, "a/b/c", true},
        DirectoryCase{"relative_trailing_separator", "x/y/", DirectoryCase::kNothing, 0, true, "x/y", true},
        DirectoryCase{"relative_dot_levels", "./p/./q/", DirectoryCase::kNothing, 0, true, "p/q", true},
        DirectoryCase{"relative_cut_to_259_characters", "long", DirectoryCase::kNothing, 260, true, "long",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// A game folder found in a chosen directory that every user may write to,
// as /tmp is: anything but a folder of the user's own that only they can
// change is refused, and nothing is written into it.
struct GameFolderCase {
  const char* name;
  // Puts something under the game folder's name; `elsewhere` is a directory
  // outside the chosen one.
  std::function<void(const std::string& folder, const std::string& elsewhere)> plant;
};

void PrintTo(const GameFolderCase& c, std::ostream* out) { *out << c.name; }

class GameFolderRuleTest : public StartTest, public ::testing::WithParamInterface<GameFolderCase> {};

void MakeFolder(const std::string& folder, fs::perms mode) {
  fs::create_directory(folder);
  fs::permissions(folder, mode);
}

TEST_P(GameFolderRuleTest, RefusesAFolderOthersCanChange) {
  const GameFolderCase& c = GetParam();
  CreateWindow(Served(1000));
  const std::string chosen = sandbox_ / "shared";
  MakeFolder(chosen, fs::perms::all | fs::perms::sticky_bit);
  const std::string folder = chosen + "/" + kGameFolder;
  const std::string elsewhere = sandbox_ / "elsewhere";
  fs::create_directory(elsewhere);
  c.plant(folder, elsewhere);
  if (IsSkipped()) return;
  const fs::file_status before = fs::symlink_status(folder);

  PressStart(chosen);

  ASSERT_EQ(messages_.messages().size(), 1u);
  EXPECT_EQ(messages_.messages()[0].rfind(kInvalidDirectory + ("\n" + folder + ": "), 0), 0u)
      << messages_.messages()[0];
  EXPECT_EQ(dialog_->m_dirText, chosen);
  EXPECT_EQ(DownloadTask::Instance().installDir, "");
  EXPECT_FALSE(g_downloadThread.load());
  EXPECT_EQ(fs::symlink_status(folder).type(), before.type());
  EXPECT_EQ(fs::symlink_status(folder).permissions(), before.permissions());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameFolderRuleTest,
    ::testing::Values(
        GameFolderCase{"link_to_a_directory_elsewhere",
                       [](const std::string& folder, const std::string& elsewhere) {
                         fs::create_directory_symlink(elsewhere, folder);
                       }},
        GameFolderCase{"another_users_folder",
                       [](const std::string& folder, const std::string&) {
                         MakeFolder(folder, fs::perms(0755));
                         if (!testing_support::GiveToAnotherUser(folder)) {
                           GTEST_SKIP() << "only root can give a folder to another user";
                         }
                       }},
        GameFolderCase{"group_writable",
                       [](const std::string& folder, const std::string&) {
                         MakeFolder(folder, fs::perms(0775));
                       }},
        GameFolderCase{"world_writable",
                       [](const std::string& folder, const std::string&) {
                         MakeFolder(folder, fs::perms(0777));
                       }},
        GameFolderCase{"a_file",
                       [](const std::string& folder, const std::string&) {
                         testing_support::WriteFile(folder, "not a folder");
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// Folders Start makes are closed to other users even when the umask leaves
// everything open, so the next Start accepts them.
TEST_F(StartTest, FoldersItMakesAreClosedToOthersWhateverTheUmask) {
  CreateWindow(Served(1000));
  DownloadTask::Instance().url.clear();
  const mode_t previous = ::umask(0);
  PressStart(sandbox_ / "a/b");
  ::umask(previous);

  ASSERT_TRUE(messages_.messages().empty());
  for (const std::string& made : {sandbox_ / "a", sandbox_ / "a/b", sandbox_ / (std::string("a/b/") + kGameFolder)}) {
    const fs::perms mode = fs::status(made).permissions();
    EXPECT_EQ(mode & (fs::perms::group_write | fs::perms::others_write), fs::perms::none) << made;
    EXPECT_EQ(mode & fs::perms::owner_all, fs::perms::owner_all) << made;
  }
  ASSERT_TRUE(PumpUntil([] { return !g_downloadThread.load(); }));
  DownloadTask::Instance().installDir.clear();
  PressStart(sandbox_ / "a/b");
  EXPECT_TRUE(messages_.messages().empty());
  EXPECT_EQ(DownloadTask::Instance().installDir, sandbox_ / (std::string("a/b/") + kGameFolder));
}

TEST_F(StartTest, RefusedWhileTheWorkerRunsEvenAfterPause) {
  demo::Options options = Served(3 * 1024 * 1024);
  CreateWindow(options);
  server_.faults().stallAfter = 512 * 1024;
  PressStart(sandbox_ / "game");
  ASSERT_TRUE(PumpUntil([&] { return control(IDCANCEL).IsVisible(); }));
  EXPECT_FALSE(control(IDOK).IsVisible());
  dialog_->OnBnClickedStart();

  // Pause shows the stopped look at once; the worker, which still has to wind
  // down and report, keeps its marker until the loop has run its report.
  window().Click(IDCANCEL);
  EXPECT_TRUE(control(IDOK).IsVisible());
  EXPECT_TRUE(control(IDC_DIR).IsEnabled());
  window().Click(IDOK);
  EXPECT_EQ(messages_.messages(), (std::vector<std::string>{kAlreadyRunning, kAlreadyRunning}));

  ASSERT_TRUE(PumpUntil([] { return !g_downloadThread.load(); }));
  EXPECT_FALSE(control(IDCANCEL).IsVisible());
  EXPECT_TRUE(fs::exists(sandbox_ / (std::string("game/") + kGameFolder + "/setup.exe.tmp")));
}

TEST_F(StartTest, PauseBeforeTheTransferProperDoesNothing) {
  CreateWindow(Served(200000));
  server_.faults().stallHead = true;
  // Escape is Pause; with the size probe under way it changes nothing.
  window().PressKey(platform::Key::kEscape);
  PressStart(sandbox_ / "game");
  ASSERT_TRUE(g_downloadThread.load());
  window().PressKey(platform::Key::kEscape);
  EXPECT_FALSE(DownloadTask::Instance().abortRequested.load());
  EXPECT_TRUE(control(IDOK).IsVisible());
  EXPECT_FALSE(control(IDCANCEL).IsVisible());

  server_.faults().stallHead = false;
  ASSERT_TRUE(PumpUntil([] { return GetInstallOutcome() == InstallOutcome::kInstallerReady; }));
  EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(StartTest, PauseThenStartResumesFromThePartialFileAndEndsWithRun) {
  constexpr std::size_t kSize = 3 * 1024 * 1024;
  settings_.connections = 1;
  CreateWindow(Served(kSize));
  server_.faults().stallAfter = 1024 * 1024;
  const std::string chosen = sandbox_ / "game";
  const std::string installDir = chosen + "/" + kGameFolder;
  PressStart(chosen);
  ASSERT_TRUE(PumpUntil([] { return DownloadTask::Instance().progress.Read().received >= 1024 * 1024; }));
  ASSERT_TRUE(PumpUntil([&] { return control(IDCANCEL).IsVisible(); }));
  window().Click(IDCANCEL);
  ASSERT_TRUE(PumpUntil([] { return !g_downloadThread.load(); }));
  // The line says it is paused, before the sizes when a tick has shown them.
  EXPECT_EQ(control(IDC_STATIC).GetText(),
            dialog_->m_statusText.empty() ? std::string("已暂停") : "已暂停  " + dialog_->m_statusText);
  const auto partial = fs::file_size(installDir + "/setup.exe.tmp");
  ASSERT_GT(partial, 0u);
  EXPECT_TRUE(control(IDOK).IsVisible());

  server_.faults().stallAfter = -1;
  window().Click(IDOK);
  ASSERT_TRUE(PumpUntil([] { return GetInstallOutcome() == InstallOutcome::kInstallerReady; }));

  // The game folder is appended once, and the second transfer asked for the rest.
  EXPECT_EQ(dialog_->m_dirText, installDir);
  EXPECT_EQ(server_.RangeRequests().back(), "bytes=" + std::to_string(partial) + "-");
  EXPECT_TRUE(MatchesServedBytes(testing_support::ReadFile(installDir + "/setup.exe"), kSize));
  EXPECT_FALSE(fs::exists(installDir + "/setup.exe.tmp"));

  // The installer waits for Run.
  ASSERT_TRUE(PumpUntil([] { return !g_downloadThread.load(); }));
  EXPECT_EQ(control(IDC_STATIC).GetText(), "下载完成");
  EXPECT_TRUE(control(IDC_RUN).IsVisible());
  EXPECT_TRUE(control(IDC_RUN).IsEnabled());
  EXPECT_FALSE(control(IDOK).IsVisible());
  EXPECT_FALSE(control(IDCANCEL).IsVisible());
  EXPECT_TRUE(control(IDC_DIR).IsEnabled());
  EXPECT_TRUE(control(IDC_BROWSER_BUTTON).IsEnabled());
  EXPECT_EQ(dialog_->m_progressBar.m_fraction, 1.0f);
  EXPECT_TRUE(messages_.messages().empty());
}

}  // namespace
