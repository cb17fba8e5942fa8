// The Win32 window toolkit: the skinned popup window with GDI painting and
// child controls, message boxes, and calls carried to the UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

#include "platform/message_box.h"
#include "platform/toolkit.h"

namespace platform {
namespace win32 {

class Win32Toolkit : public Toolkit {
 public:
  Win32Toolkit();
  ~Win32Toolkit() override;

  std::unique_ptr<Window> CreateDialogWindow(const DialogTemplate& dialog, WindowHandler& handler) override;
  // Posts the call to a message-only window of the UI thread, which runs it
  // in its message loop (a modal loop of a message box included).
  void RunOnUiThread(const std::function<void()>& call) override;
  bool OnUiThread() const override;
  void Wake() override;

  bool ok() const { return messageWindow_ != nullptr; }

 private:
  static LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::thread::id uiThread_;
  HWND messageWindow_ = nullptr;
  MessageHandler previousHandler_;
};

// Runs `call` on the UI thread (at once when already there) and returns its result.
template <typename Call>
auto OnUiThread(Toolkit& toolkit, Call call) -> decltype(call()) {
  using Result = decltype(call());
  if (toolkit.OnUiThread()) return call();
  if constexpr (std::is_void_v<Result>) {
    toolkit.RunOnUiThread(call);
  } else {
    Result result{};
    toolkit.RunOnUiThread([&] { result = call(); });
    return result;
  }
}

}  // namespace win32
}  // namespace platform
