/*
 * Lets workers hand calls to the UI thread and lets the modal loop sleep until there is work. From
 * a worker, RunOnUiThread queues the call and blocks until RunQueuedCalls has run it, so the
 * worker depends on the loop still turning. The queue and the wake-up flag share lock_; the status
 * listener has a lock of its own.
 */
#include "platform/headless/headless_toolkit.h"

#include <future>

#include "platform/headless/headless_window.h"

namespace platform {
namespace headless {

HeadlessToolkit::HeadlessToolkit() : uiThread_(std::this_thread::get_id()) {}

std::unique_ptr<Window> HeadlessToolkit::CreateDialogWindow(const DialogTemplate& dialog,
                                                            WindowHandler& handler) {
  return std::make_unique<HeadlessWindow>(*this, dialog, handler);
}

void HeadlessToolkit::RunOnUiThread(const std::function<void()>& call) {
  if (OnUiThread()) {
    call();
    return;
  }
  // Shared because std::function needs a copyable callable and a packaged_task can only be moved.
  auto task = std::make_shared<std::packaged_task<void()>>(call);
  std::future<void> done = task->get_future();
  {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back([task] { (*task)(); });
  }
  changed_.notify_all();
  done.wait();
}

void HeadlessToolkit::SetStatusListener(StatusListener listener) {
  std::lock_guard<std::mutex> guard(statusLock_);
  statusListener_ = std::move(listener);
}

void HeadlessToolkit::ReportStatus(const std::string& text) {
  std::lock_guard<std::mutex> guard(statusLock_);
  if (statusListener_) statusListener_(text);
}

void HeadlessToolkit::RunLoopHook() {
  // A copy: the hook may replace itself.
  const std::function<void()> hook = loopHook_;
  if (hook) hook();
}

bool HeadlessToolkit::OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

void HeadlessToolkit::Wake() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    woken_ = true;
  }
  changed_.notify_all();
}

void HeadlessToolkit::RunQueuedCalls() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    // Run with the lock released, so workers can queue more meanwhile and the call itself may use
    // Wake.
    call();
  }
}

void HeadlessToolkit::WaitForWork(std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> guard(lock_);
  // The flag keeps a wake-up that came before the wait began, which the notification alone would
  // lose.
  changed_.wait_until(guard, until, [this] { return woken_ || !calls_.empty(); });
  woken_ = false;
}

}  // namespace headless
}  // namespace platform
