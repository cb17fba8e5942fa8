/*
 * Runs a dialog without a screen: it keeps window state in memory, drives timers and workers'
 * calls from a modal loop, and routes simulated mouse input to controls or the dialog. RunModal
 * turns between queued calls, the quit check, due timers and the loop hook, then sleeps until the
 * next deadline. Mouse input enters through calls such as MouseMove and Click and is handed out by
 * Route. Handlers are called with lock_ released, since they may call back into window methods
 * that take it.
 */
#include "platform/headless/headless_window.h"

#include <algorithm>

#include "platform/headless/headless_toolkit.h"
#include "platform/quit_request.h"
#include "platform/toolkit.h"

namespace platform {
namespace headless {
namespace {

enum Message { kMove, kDown, kUp };

}  // namespace

HeadlessWindow::HeadlessWindow(HeadlessToolkit& toolkit, const DialogTemplate& dialog,
                               WindowHandler& handler)
    : toolkit_(toolkit), handler_(handler), rect_(dialog.rect) {
  for (const ControlTemplate& control : dialog.controls) {
    controls_.push_back(std::make_unique<HeadlessControl>(*this, control));
    if (control.kind == ControlKind::kBitmapStatic && control.bitmapId != 0) {
      controls_.back()->SetBitmap(control.bitmapId);
    }
  }
}

HeadlessWindow::~HeadlessWindow() = default;

Control* HeadlessWindow::GetControl(int id) {
  for (auto& control : controls_) {
    if (control->id() == id) return control.get();
  }
  return nullptr;
}

void HeadlessWindow::SetTitle(const std::string& title) {
  std::lock_guard<std::mutex> guard(lock_);
  title_ = title;
}

std::string HeadlessWindow::GetTitle() const {
  std::lock_guard<std::mutex> guard(lock_);
  return title_;
}

void HeadlessWindow::SetIcon(int resourceId) {
  std::lock_guard<std::mutex> guard(lock_);
  iconId_ = resourceId;
}

void HeadlessWindow::Resize(int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  rect_.width = width;
  rect_.height = height;
}

Rect HeadlessWindow::GetRect() const {
  std::lock_guard<std::mutex> guard(lock_);
  return rect_;
}

void HeadlessWindow::MoveTo(Point origin) {
  std::lock_guard<std::mutex> guard(lock_);
  rect_.x = origin.x;
  rect_.y = origin.y;
}

void HeadlessWindow::Show() {
  std::lock_guard<std::mutex> guard(lock_);
  shown_ = true;
  minimized_ = false;
  active_ = true;
}

void HeadlessWindow::Minimize() {
  std::lock_guard<std::mutex> guard(lock_);
  minimized_ = true;
  active_ = false;
}

void HeadlessWindow::Invalidate(const Rect& area, bool erase) {
  std::lock_guard<std::mutex> guard(lock_);
  invalidations_.push_back({area, erase});
}

void HeadlessWindow::Update() {
  std::lock_guard<std::mutex> guard(lock_);
  ++updates_;
}

void HeadlessWindow::SetCapture() {
  std::lock_guard<std::mutex> guard(lock_);
  captured_ = true;
}

void HeadlessWindow::ReleaseCapture() {
  std::lock_guard<std::mutex> guard(lock_);
  captured_ = false;
}

int HeadlessWindow::StartTimer(int id, int milliseconds) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    timers_[id] = Timer{milliseconds,
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)};
  }
  // The loop may be asleep on an older deadline, up to a second away; without this a new 50 ms
  // timer could wait that long.
  toolkit_.Wake();
  return id;
}

void HeadlessWindow::KillTimer(int id) {
  std::lock_guard<std::mutex> guard(lock_);
  timers_.erase(id);
}

bool HeadlessWindow::PickFolder(const std::string& title, std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  pickerTitle_ = title;
  pickerStart_ = path;
  // The answer is set beforehand with SetFolderAnswer and serves one call. With none set, the
  // picker counts as cancelled and `path` stays as it was.
  if (folderAnswer_.empty()) return false;
  path = folderAnswer_;
  folderAnswer_.clear();
  return true;
}

int HeadlessWindow::RunModal() {
  Show();
  for (;;) {
    toolkit_.RunQueuedCalls();
    int exitCode = 0;
    if (TakeQuitRequest(exitCode)) return exitCode;
    RunPending();
    toolkit_.RunLoopHook();
    // A timer or the hook may just have asked to quit; going round again takes the request without
    // sleeping first.
    if (QuitRequested()) continue;
    auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    {
      std::lock_guard<std::mutex> guard(lock_);
      // The sleep ends at the earliest due time, one second at most: timers due in 200 and 1500 ms
      // give 200 ms, the second alone gives 1000.
      for (const auto& entry : timers_) next = std::min(next, entry.second.due);
    }
    toolkit_.WaitForWork(next);
  }
}

void HeadlessWindow::RunPending() {
  toolkit_.RunQueuedCalls();
  std::vector<int> due;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto now = std::chrono::steady_clock::now();
    for (auto& entry : timers_) {
      if (entry.second.due <= now) {
        due.push_back(entry.first);
        // Counted from now, not from the missed time, so ticks do not pile up: a 100 ms timer
        // found 350 ms late fires once, then again 100 ms from now.
        entry.second.due = now + std::chrono::milliseconds(entry.second.milliseconds);
      }
    }
  }
  // FireTimer checks again that the timer runs, so one killed by an earlier handler in this turn
  // stays silent.
  for (int id : due) FireTimer(id);
}

bool HeadlessWindow::FireTimer(int id) {
  if (!TimerRunning(id)) return false;
  handler_.OnTimer(id);
  return true;
}

bool HeadlessWindow::TimerRunning(int id) const {
  std::lock_guard<std::mutex> guard(lock_);
  return timers_.count(id) != 0;
}

std::vector<HeadlessWindow::Invalidation> HeadlessWindow::invalidations() const {
  std::lock_guard<std::mutex> guard(lock_);
  return invalidations_;
}

bool HeadlessWindow::active() const {
  std::lock_guard<std::mutex> guard(lock_);
  return active_;
}

void HeadlessWindow::SetActive(bool active) {
  std::lock_guard<std::mutex> guard(lock_);
  active_ = active;
}

void HeadlessWindow::SetFolderAnswer(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  folderAnswer_ = path;
}

HeadlessControl* HeadlessWindow::ControlAt(Point point) const {
  // The first control of the template is the top one, as in the window system.
  for (const auto& control : controls_) {
    if (control->IsVisible() && control->TakesMouse() && control->GetRect().Contains(point)) {
      return control.get();
    }
  }
  return nullptr;
}

void HeadlessWindow::MouseMove(unsigned flags, Point point) { Route(kMove, flags, point); }
void HeadlessWindow::LButtonDown(unsigned flags, Point point) { Route(kDown, flags, point); }
void HeadlessWindow::LButtonUp(unsigned flags, Point point) { Route(kUp, flags, point); }

void HeadlessWindow::Route(int message, unsigned flags, Point point) {
  // A pressed button keeps the mouse wherever it goes. Failing that, a captured dialog gets the
  // message even over a control; only then does the position decide.
  HeadlessControl* target = mouseOwner_;
  if (target == nullptr && !captured()) target = ControlAt(point);

  if (message == kMove && hovered_ != nullptr && hovered_ != target) {
    // Leaving is reported only to a control that asked through TrackMouseLeave. A pressed button
    // stays the target, so it gets no leave notice before its release.
    if (hovered_->TakeLeaveRequest()) {
      if (ControlHandler* handler = hovered_->handler()) handler->OnMouseLeave();
    }
  }
  if (message == kMove) hovered_ = target;

  if (target == nullptr) {
    if (message == kMove) handler_.OnMouseMove(flags, point);
    if (message == kDown) handler_.OnLButtonDown(flags, point);
    if (message == kUp) handler_.OnLButtonUp(flags, point);
    return;
  }
  // A disabled control gets nothing, and neither does the dialog.
  if (!target->IsEnabled() || target->kind() != ControlKind::kButton) return;

  const Rect rect = target->GetRect();
  // A control's handler gets points counted from the control's corner: (110, 55) over a button at
  // (100, 50) becomes (10, 5).
  const Point local{point.x - rect.x, point.y - rect.y};
  // The button's own handling first: it keeps the mouse while pressed and
  // clicks when released over itself.
  bool clicked = false;
  if (message == kDown) {
    target->pressed_ = true;
    mouseOwner_ = target;
  } else if (message == kUp) {
    // A button 80 wide that is pressed inside and released at local x 95 sends no command.
    clicked = target->pressed_ && Rect{0, 0, rect.width, rect.height}.Contains(local);
    target->pressed_ = false;
    mouseOwner_ = nullptr;
  }
  // The dialog gets the command before the control's own handler sees the release.
  if (clicked) handler_.OnCommand(target->id());

  if (ControlHandler* handler = target->handler()) {
    if (message == kMove) handler->OnMouseMove(flags, local);
    if (message == kDown) handler->OnLButtonDown(flags, local);
    if (message == kUp) handler->OnLButtonUp(flags, local);
  }
}

bool HeadlessWindow::captured() const {
  std::lock_guard<std::mutex> guard(lock_);
  return captured_;
}

// Goes through Route like real input, so a hidden or disabled button sends no command, and a
// mouse-taking control earlier in the template takes the click where they overlap. A control at
// (100, 50) sized 80 by 20 is clicked at (140, 60).
void HeadlessWindow::Click(int controlId) {
  Control* control = GetControl(controlId);
  if (control == nullptr) return;
  const Rect rect = control->GetRect();
  const Point middle{rect.x + rect.width / 2, rect.y + rect.height / 2};
  MouseMove(0, middle);
  LButtonDown(kMouseLeft, middle);
  LButtonUp(0, middle);
}

void HeadlessWindow::PressKey(Key key) { DispatchDialogKey(handler_, key); }

// Sends the cancel command and closes nothing itself; a running modal loop ends only on a quit
// request.
void HeadlessWindow::Close() { handler_.OnCommand(kCancelCommand); }

void HeadlessWindow::RequestNewWindow(const std::string& address) { handler_.OnNewWindow(address); }

void HeadlessWindow::ReportStatus(const std::string& text) { toolkit_.ReportStatus(text); }

}  // namespace headless
}  // namespace platform
