// What a player meets on the desktop, with real windows and a real second
// process: a second copy brings the running copy's window forward and says
// "请不要多开下载器"; the folder chooser opens at the folder typed.
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/application.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/quit_request.h"
#include "platform/toolkit.h"
#include "platform/win32/wide_text.h"
#include "platform/window_toolkit.h"
#include "tests/win32/support/scratch_dir.h"

namespace {

// Set in the environment of the copy Win32SecondCopy starts: the file where
// that copy writes the message it was given.
constexpr wchar_t kSecondCopyVariable[] = L"ORVANE_WIN_SECOND_COPY_MESSAGE";
constexpr char kSecondCopy[] = "请不要多开下载器";

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

class NoHandler : public platform::WindowHandler {};

// The running copy's window, minimised, while the test program starts itself
// again as the second copy. The timer keeps the loop turning, so that the
// second copy's request to restore the window is carried out, and ends it
// once that copy has ended.
class RunningCopy : public platform::WindowHandler {
 public:
  explicit RunningCopy(std::string messageFile) : messageFile_(std::move(messageFile)) {}

  void OnTimer(int /*id*/) override {
    HWND window = ::FindWindowW(L"OrvaneDialog", nullptr);
    if (!child_) {
      ::ShowWindow(window, SW_MINIMIZE);
      iconicBefore = ::IsIconic(window) != FALSE;
      Start();
      if (!child_) platform::PostQuitRequest(2);
      return;
    }
    if (childExitCode < 0) {
      if (::WaitForSingleObject(child_.get(), 0) != WAIT_OBJECT_0) return;
      DWORD code = 1;
      ::GetExitCodeProcess(child_.get(), &code);
      childExitCode = static_cast<int>(code);
    }
    // The activation the second copy asked for may still be on its way to
    // this thread's queue: a few more turns of the loop at most.
    iconicAfter = ::IsIconic(window) != FALSE;
    foregroundAfter = ::GetForegroundWindow() == window;
    if ((iconicAfter || !foregroundAfter) && ++turnsAfter_ < kMaxTurnsAfter) return;
    platform::PostQuitRequest(1);
  }

  bool iconicBefore = false;
  bool iconicAfter = true;
  bool foregroundAfter = false;
  int childExitCode = -1;

 private:
  struct HandleClose {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
  };

  // The same executable, so the same one-copy mutex and the same image path.
  void Start() {
    std::wstring commandLine = L"\"" + ThisProgram() + L"\" --gtest_filter=Win32SecondCopyChild.*";
    ::SetEnvironmentVariableW(kSecondCopyVariable, platform::Wide(messageFile_).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                          &startup, &process) != FALSE;
    ::SetEnvironmentVariableW(kSecondCopyVariable, nullptr);
    if (!started) return;
    ::CloseHandle(process.hThread);
    child_.reset(process.hProcess);
  }

  static constexpr int kMaxTurnsAfter = 250;

  std::string messageFile_;
  std::unique_ptr<void, HandleClose> child_;
  int turnsAfter_ = 0;
};

TEST(Win32SecondCopy, BringsTheRunningWindowForwardAndSaysSo) {
  win32_testing::ScratchDir scratch;
  const std::string messageFile = scratch.Join("message.txt");
  // This process is the running copy.
  platform::ClaimSoleInstance();
  auto toolkit = platform::CreateWindowToolkit(nullptr, nullptr);
  ASSERT_TRUE(toolkit);
  platform::InstallToolkit(toolkit.get());
  RunningCopy running(messageFile);
  {
    auto window = toolkit->CreateDialogWindow(platform::DialogTemplate{{0, 0, 904, 584}, {}}, running);
    window->StartTimer(1, 20);
    EXPECT_EQ(window->RunModal(), 1);
  }
  platform::InstallToolkit(nullptr);
  EXPECT_TRUE(running.iconicBefore);
  EXPECT_EQ(running.childExitCode, 0);
  EXPECT_FALSE(running.iconicAfter);
  EXPECT_TRUE(running.foregroundAfter);
  EXPECT_EQ(win32_testing::ReadAll(messageFile), kSecondCopy);
}

// The second copy, run only by the test above: the application's guard as
// the program runs it, its message recorded.
TEST(Win32SecondCopyChild, IsRefused) {
  // The wide form: the narrow one is in the ANSI code page, not UTF-8.
  wchar_t messageFile[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(kSecondCopyVariable, messageFile, MAX_PATH) == 0) {
    GTEST_SKIP() << "the second copy of Win32SecondCopy";
  }
  std::string shown;
  platform::SetMessageHandler([&shown](const std::string& text) { shown += text; });
  {
    RAVIvedudazarEdi application{Settings{}};
  }
  platform::SetMessageHandler(nullptr);
  int exitCode = 0;
  EXPECT_TRUE(platform::TakeQuitRequest(exitCode));
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(win32_testing::WriteAll(platform::Utf8(messageFile), shown));
}

// The chooser owned by `owner`, once it is up.
HWND FindChooser(HWND owner) {
  struct Search {
    HWND owner;
    HWND found;
  } search{owner, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        if (std::wstring(name) != L"#32770" || ::GetWindow(window, GW_OWNER) != s->owner) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Whether the chooser's tree has selected the folder named `name`: it goes
// there only once it has started, and a confirmation before that hands back
// where it started by itself.
bool SelectedFolderIs(HWND chooser, const std::wstring& name) {
  HWND tree = ::FindWindowExW(chooser, nullptr, WC_TREEVIEWW, nullptr);
  HTREEITEM selected = tree != nullptr ? TreeView_GetSelection(tree) : nullptr;
  if (selected == nullptr) return false;
  wchar_t text[MAX_PATH] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = selected;
  item.pszText = text;
  item.cchTextMax = MAX_PATH;
  return TreeView_GetItem(tree, &item) && name == text;
}

// The chooser is confirmed once it shows the typed folder: what it hands back
// is the folder it opened at. A folder other than the one a chooser starts at by itself, with
// a Chinese name.
TEST(Win32FolderChooser, OpensAtTheTypedFolder) {
  win32_testing::ScratchDir scratch;
  const std::string typed = scratch.Join("游戏 目录");
  ASSERT_TRUE(::CreateDirectoryW(platform::Wide(typed).c_str(), nullptr));
  auto toolkit = platform::CreateWindowToolkit(nullptr, nullptr);
  ASSERT_TRUE(toolkit);
  platform::InstallToolkit(toolkit.get());
  NoHandler handler;
  {
    auto window = toolkit->CreateDialogWindow(platform::DialogTemplate{{0, 0, 904, 584}, {}}, handler);
    HWND owner = ::FindWindowW(L"OrvaneDialog", nullptr);
    ASSERT_NE(owner, nullptr);
    std::thread confirm([owner] {
      HWND chooser = nullptr;
      while ((chooser = FindChooser(owner)) == nullptr) ::Sleep(20);
      for (int tries = 0; tries < 3000 && !SelectedFolderIs(chooser, L"游戏 目录"); ++tries) ::Sleep(20);
      ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
    });
    std::string path = typed;
    const bool picked = window->PickFolder("选择安装目录", path);
    confirm.join();
    EXPECT_TRUE(picked);
    EXPECT_EQ(path, typed);
  }
  platform::InstallToolkit(nullptr);
}

}  // namespace
