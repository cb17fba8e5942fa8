// The headless window toolkit: controls are in-memory objects that keep their
// text, visibility, enabled state, place and handlers; status texts are echoed
// to the terminal; timers and calls from workers are run by the modal loop.
// The terminal mode uses it, and so do the tests of the window logic, which
// drive it through the input calls below as the window system would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit.h"
#include "platform/window.h"

namespace platform {
namespace headless {

class HeadlessToolkit;
class HeadlessWindow;

// Controls may be changed from workers: their state is kept under a lock and
// the change takes effect at once.
class HeadlessControl : public Control {
 public:
  HeadlessControl(HeadlessWindow& window, const ControlTemplate& from);

  int id() const override { return id_; }
  ControlKind kind() const override { return kind_; }
  void SetHandler(ControlHandler* handler) override;
  void SetText(const std::string& text) override;
  std::string GetText() const override;
  void Show(bool visible) override;
  bool IsVisible() const override;
  void Enable(bool enabled) override;
  bool IsEnabled() const override;
  void Invalidate(bool erase) override;
  void SetRect(const Rect& rect) override;
  void MoveTo(Point origin) override;
  Rect GetRect() const override;
  void SetBitmap(int resourceId) override;
  void SetTextLimit(int characters) override;
  int TextLimit() const override;
  void SetFont(const std::string& face, int tenthsOfPoint) override;
  void Navigate(const std::string& address) override;
  bool IsPointOver(Point point) const override;
  bool IsOwnerActive() const override;
  void TrackMouseLeave() override;

  // What the tests look at.
  ControlHandler* handler() const;
  int bitmapId() const;
  std::string address() const;
  std::string fontFace() const;
  int fontSize() const;
  int invalidations() const;
  // Typing: the text as the user leaves it, cut at the limit, then the change.
  void Type(const std::string& text);

 private:
  friend class HeadlessWindow;
  bool TakesMouse() const;
  bool TakeLeaveRequest();

  HeadlessWindow& window_;
  const int id_;
  const ControlKind kind_;
  mutable std::mutex lock_;
  ControlHandler* handler_ = nullptr;
  std::string text_;
  bool visible_ = true;
  bool enabled_ = true;
  Rect rect_;
  int bitmapId_ = 0;
  int textLimit_ = 30000;
  std::string fontFace_;
  int fontSize_ = 0;
  std::string address_;
  int invalidations_ = 0;
  bool leaveRequested_ = false;
  bool pressed_ = false;   // the button's own press, for its click
};

class HeadlessWindow : public Window {
 public:
  HeadlessWindow(HeadlessToolkit& toolkit, const DialogTemplate& dialog, WindowHandler& handler);
  ~HeadlessWindow() override;

  Control* GetControl(int id) override;
  void SetTitle(const std::string& title) override;
  std::string GetTitle() const override;
  void SetIcon(int resourceId) override;
  void Resize(int width, int height) override;
  Rect GetRect() const override;
  void MoveTo(Point origin) override;
  void Show() override;
  void Minimize() override;
  void Invalidate(const Rect& area, bool erase) override;
  void Update() override;
  void SetCapture() override;
  void ReleaseCapture() override;
  int StartTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;
  bool PickFolder(const std::string& title, std::string& path) override;
  int RunModal() override;

  // Input, routed as the window system routes it: to the control that holds
  // the mouse, else to the top control under the point that takes mouse input
  // (buttons, edit, web view), else to the dialog. Client coordinates.
  void MouseMove(unsigned flags, Point point);
  void LButtonDown(unsigned flags, Point point);
  void LButtonUp(unsigned flags, Point point);
  // Press and release in the middle of the control.
  void Click(int controlId);
  // A key as the focused control would get it, after the dialog's filter.
  void PressKey(Key key);
  // The window's close (the system close command).
  void Close();
  // The web view asks for a new window.
  void RequestNewWindow(const std::string& address);
  // Whether the program's window is the active one (true when shown).
  void SetActive(bool active);
  // The folder picker's next answer: a path, or cancelled when empty.
  void SetFolderAnswer(const std::string& path);

  // Runs the handler's OnTimer for a running timer; false when none runs.
  bool FireTimer(int id);
  bool TimerRunning(int id) const;
  // Runs the calls that workers queued and the timers that are due.
  void RunPending();

  // What the tests look at.
  WindowHandler& handler() { return handler_; }
  bool shown() const { return shown_; }
  bool minimized() const { return minimized_; }
  bool captured() const;
  int iconId() const { return iconId_; }
  std::string lastPickerTitle() const { return pickerTitle_; }
  // Each Invalidate of the dialog, with its erase flag.
  struct Invalidation {
    Rect area;
    bool erase;
  };
  std::vector<Invalidation> invalidations() const;
  int updates() const { return updates_; }
  bool active() const;
  const std::vector<std::unique_ptr<HeadlessControl>>& controls() const { return controls_; }

 private:
  friend class HeadlessControl;
  HeadlessControl* ControlAt(Point point) const;
  void Route(int message, unsigned flags, Point point);
  void EchoStatus(const std::string& text);

  HeadlessToolkit& toolkit_;
  WindowHandler& handler_;
  std::vector<std::unique_ptr<HeadlessControl>> controls_;
  mutable std::mutex lock_;  // the state below that workers reach
  Rect rect_;
  std::string title_;
  int iconId_ = 0;
  bool shown_ = false;
  bool minimized_ = false;
  bool active_ = false;
  bool captured_ = false;
  HeadlessControl* mouseOwner_ = nullptr;  // a pressed button keeps the mouse
  HeadlessControl* hovered_ = nullptr;
  std::string folderAnswer_;
  std::string pickerTitle_;
  struct Timer {
    int milliseconds;
    std::chrono::steady_clock::time_point due;
  };
  std::map<int, Timer> timers_;
  std::vector<Invalidation> invalidations_;
  int updates_ = 0;
};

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
