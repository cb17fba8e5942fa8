// A control of the headless toolkit: an in-memory object that keeps its text,
// visibility, enabled state, place and handler. The text of a static text
// control is a status text, handed on through its window to the toolkit.
#pragma once

#include <mutex>
#include <string>

#include "platform/window.h"

namespace platform {
namespace headless {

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

}  // namespace headless
}  // namespace platform
