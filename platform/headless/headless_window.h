// The headless dialog window: it holds the controls, routes the input the
// tests give it as the window system would, and runs its timers and the calls
// of workers in its modal loop.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/headless_control.h"
#include "platform/window.h"

namespace platform {
namespace headless {

class HeadlessToolkit;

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
  // The folder the last picker was to open at.
  std::string lastPickerStart() const { return pickerStart_; }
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
  void ReportStatus(const std::string& text);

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
  std::string pickerStart_;
  struct Timer {
    int milliseconds;
    std::chrono::steady_clock::time_point due;
  };
  std::map<int, Timer> timers_;
  std::vector<Invalidation> invalidations_;
  int updates_ = 0;
};

}  // namespace headless
}  // namespace platform
