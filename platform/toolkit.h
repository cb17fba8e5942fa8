// The window toolkit in use: GTK for the real window, headless for the terminal
// mode and the tests. The program installs one at start, before any window.
#pragma once

#include <functional>
#include <memory>

#include "platform/window.h"

namespace platform {

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // Builds the dialog's window and its controls from the template; nothing is
  // shown until RunModal. UI thread.
  virtual std::unique_ptr<Window> CreateDialogWindow(const DialogTemplate& dialog,
                                                     WindowHandler& handler) = 0;
  // Runs `call` on the UI thread and returns when it has run. On the UI thread
  // itself it runs at once. Deadlocks if the UI thread waits for the caller.
  virtual void RunOnUiThread(const std::function<void()>& call) = 0;
  virtual bool OnUiThread() const = 0;
  // Wakes a modal loop that sleeps, so that it sees a new quit request.
  virtual void Wake() = 0;
};

// Makes `toolkit` the one in use (the caller keeps it alive); null removes it.
void InstallToolkit(Toolkit* toolkit);
// The toolkit in use; null before one was installed.
Toolkit* ActiveToolkit();

// Runs `call` on the UI thread and waits for it; with no toolkit, runs it here.
void RunOnUiThread(const std::function<void()>& call);

// The keyboard handling every dialog shares, for the back ends: the handler's
// PreTranslateKey first, then Escape as kCancelCommand and Enter as
// kOkCommand. True when the key was taken, so the focused control does not
// see it. UI thread.
bool DispatchDialogKey(WindowHandler& handler, Key key);

}  // namespace platform
