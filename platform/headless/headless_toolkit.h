// The headless window toolkit: its windows and controls are in-memory objects
// (headless_window.h, headless_control.h); status texts are echoed to the
// terminal; timers and calls from workers are run by the modal loop. The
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

  // Status texts (the text of static text controls) go to standard output;
  // the tests switch this off. On a terminal they rewrite one line, otherwise
  // each is a line of its own.
  void SetEcho(bool echo) { echo_ = echo; }
  bool echo() const { return echo_; }
  // Writes one status text. Any thread.
  void EchoStatus(const std::string& text);
  // Ends the status line being rewritten on a terminal, so that what is
  // printed next starts a line of its own. Any thread.
  void EndStatusLine();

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
  bool echo_ = true;
  std::function<void()> loopHook_;
  std::mutex outputLock_;
  bool statusLineOpen_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> calls_;
  bool woken_ = false;
};

}  // namespace headless
}  // namespace platform
