// The headless window toolkit: its windows and controls are in-memory objects
// (headless_window.h, headless_control.h); status texts go to a listener the
// caller installs; timers and calls from workers are run by the modal loop. The
// terminal mode uses it, and so do the tests of the window logic, which drive
// its windows through their input calls as the window system would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/toolkit.h"

namespace platform {
namespace headless {

class HeadlessToolkit : public Toolkit {
 public:
  // The constructing thread is the UI thread.
  HeadlessToolkit();

  // Status texts (the texts given to static text controls) are handed to the
  // listener, on the thread that gave the text: the UI thread or a worker.
  // The toolkit calls it one text at a time and under its own lock, so the
  // listener must not call the toolkit's status calls. Once this returns, the
  // listener it replaced is not called any more. Without a listener (the
  // default) the texts go nowhere. Any thread.
  using StatusListener = std::function<void(const std::string& text)>;
  void SetStatusListener(StatusListener listener);
  // Hands one status text to the listener. Any thread.
  void ReportStatus(const std::string& text);

  // Runs on the UI thread at every turn of a modal loop (at least once a
  // second), after the queued calls and the due timers; the terminal mode
  // drives the window with it. An empty hook removes it. UI thread.
  void SetLoopHook(std::function<void()> hook) { loopHook_ = std::move(hook); }
  void RunLoopHook();

  std::unique_ptr<Window> CreateDialogWindow(const DialogTemplate& dialog,
                                             WindowHandler& handler) override;
  void RunOnUiThread(const std::function<void()>& call) override;
  bool OnUiThread() const override;
  void Wake() override;

  // Runs the queued calls of workers. UI thread.
  void RunQueuedCalls();
  // Sleeps until a call is queued, a wake-up comes or `until` passes.
  void WaitForWork(std::chrono::steady_clock::time_point until);

 private:
  std::thread::id uiThread_;
  std::function<void()> loopHook_;
  std::mutex statusLock_;  // held while the listener runs
  StatusListener statusListener_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> calls_;
  bool woken_ = false;
};

}  // namespace headless
}  // namespace platform
