#include "platform/win32/win32_toolkit.h"

#include <commctrl.h>
#include <objbase.h>

#include <future>

#include "platform/main_window.h"
#include "platform/win32/win32_window.h"
#include "platform/win32/wide_text.h"
#include "platform/window_toolkit.h"

namespace platform {
namespace win32 {
namespace {

constexpr wchar_t kMessageWindowClass[] = L"OrvaneCalls";
constexpr UINT kRunCall = WM_APP + 1;

// The modal box: warning icon, the program's name as title, one OK button,
// owned by the main window while there is one.
void ShowMessageBox(const std::string& text) {
  ::MessageBoxW(::GetActiveWindow(), Wide(text).c_str(), L"orvane-downloader",
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace

Win32Toolkit::Win32Toolkit() : uiThread_(std::this_thread::get_id()) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &MessageWindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kMessageWindowClass;
  ::RegisterClassExW(&windowClass);
  messageWindow_ = ::CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     windowClass.hInstance, nullptr);
  previousHandler_ = SetMessageHandler([this](const std::string& text) {
    RunOnUiThread([&] { ShowMessageBox(text); });
  });
}

Win32Toolkit::~Win32Toolkit() {
  SetMessageHandler(previousHandler_);
  if (messageWindow_ != nullptr) ::DestroyWindow(messageWindow_);
}

std::unique_ptr<Window> Win32Toolkit::CreateDialogWindow(const DialogTemplate& dialog, WindowHandler& handler) {
  return std::make_unique<Win32DialogWindow>(*this, dialog, handler);
}

void Win32Toolkit::RunOnUiThread(const std::function<void()>& call) {
  if (OnUiThread()) {
    call();
    return;
  }
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  if (!::PostMessageW(messageWindow_, kRunCall, 0, reinterpret_cast<LPARAM>(&task))) return;
  // The task lives on this stack until the UI thread has run it.
  done.wait();
}

bool Win32Toolkit::OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

void Win32Toolkit::Wake() { ::PostMessageW(messageWindow_, WM_NULL, 0, 0); }

LRESULT CALLBACK Win32Toolkit::MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunCall) {
    (*reinterpret_cast<std::packaged_task<void()>*>(lParam))();
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32

// COM in the single-threaded apartment for the UI thread (the web browser
// control and the folder chooser need it), the common controls, and the
// window classes. Null when no window can be made.
std::unique_ptr<Toolkit> CreateWindowToolkit(int* /*argc*/, char*** /*argv*/) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  auto toolkit = std::make_unique<win32::Win32Toolkit>();
  if (!toolkit->ok()) return nullptr;
  return toolkit;
}

}  // namespace platform
