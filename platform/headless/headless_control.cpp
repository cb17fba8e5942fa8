/*
 * Keeps the state of one in-memory control and turns changes of its text into notices. Text, place
 * and flags such as visibility are read and written under the control's own lock, so workers need
 * not go through the UI thread. SetText reaches further than the other setters: a label's text
 * goes through the window to the toolkit's status listener, and an edit field's change goes to the
 * dialog's handler. Mouse routing is left to the owning window, which asks TakesMouse and
 * TakeLeaveRequest and sets pressed_ itself.
 */
#include "platform/headless/headless_control.h"

#include "platform/bitmap.h"
#include "platform/headless/headless_window.h"
#include "platform/text_encoding.h"

namespace platform {
namespace headless {

HeadlessControl::HeadlessControl(HeadlessWindow& window, const ControlTemplate& from)
    : window_(window), id_(from.id), kind_(from.kind), text_(from.text ? from.text : ""),
      rect_(from.rect), bitmapId_(from.bitmapId) {}

void HeadlessControl::SetHandler(ControlHandler* handler) {
  std::lock_guard<std::mutex> guard(lock_);
  handler_ = handler;
}

void HeadlessControl::SetText(const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    text_ = text;
  }
  // Reached with the lock released: lock_ is not recursive, so a handler reading the text back
  // with GetText would otherwise block. Both notices run on the calling thread, even when the text
  // is unchanged.
  if (kind_ == ControlKind::kLabel) window_.ReportStatus(text);
  if (kind_ == ControlKind::kEdit) window_.handler_.OnEditChange(id_);
}

std::string HeadlessControl::GetText() const {
  std::lock_guard<std::mutex> guard(lock_);
  return text_;
}

void HeadlessControl::Show(bool visible) {
  std::lock_guard<std::mutex> guard(lock_);
  visible_ = visible;
}

bool HeadlessControl::IsVisible() const {
  std::lock_guard<std::mutex> guard(lock_);
  return visible_;
}

void HeadlessControl::Enable(bool enabled) {
  std::lock_guard<std::mutex> guard(lock_);
  enabled_ = enabled;
}

bool HeadlessControl::IsEnabled() const {
  std::lock_guard<std::mutex> guard(lock_);
  return enabled_;
}

void HeadlessControl::Invalidate(bool /*erase*/) {
  std::lock_guard<std::mutex> guard(lock_);
  ++invalidations_;
}

void HeadlessControl::SetRect(const Rect& rect) {
  std::lock_guard<std::mutex> guard(lock_);
  rect_ = rect;
}

void HeadlessControl::MoveTo(Point origin) {
  std::lock_guard<std::mutex> guard(lock_);
  rect_.x = origin.x;
  rect_.y = origin.y;
}

Rect HeadlessControl::GetRect() const {
  std::lock_guard<std::mutex> guard(lock_);
  return rect_;
}

void HeadlessControl::SetBitmap(int resourceId) {
  Bitmap bitmap;
  // Loaded before the lock is taken, so other threads do not wait for it. The picture's size then
  // replaces the control's, while its origin stays.
  bitmap.Load(resourceId);
  std::lock_guard<std::mutex> guard(lock_);
  bitmapId_ = resourceId;
  rect_.width = bitmap.width();
  rect_.height = bitmap.height();
}

void HeadlessControl::SetTextLimit(int characters) {
  std::lock_guard<std::mutex> guard(lock_);
  textLimit_ = characters;
}

int HeadlessControl::TextLimit() const {
  std::lock_guard<std::mutex> guard(lock_);
  return textLimit_;
}

void HeadlessControl::SetFont(const std::string& face, int tenthsOfPoint) {
  std::lock_guard<std::mutex> guard(lock_);
  fontFace_ = face;
  fontSize_ = tenthsOfPoint;
}

void HeadlessControl::Navigate(const std::string& address) {
  std::lock_guard<std::mutex> guard(lock_);
  address_ = address;
}

// `point` counts from the control's own corner, so a control at (100, 50) is tested with (10, 5),
// not (110, 55).
bool HeadlessControl::IsPointOver(Point point) const {
  std::lock_guard<std::mutex> guard(lock_);
  return visible_ && Rect{0, 0, rect_.width, rect_.height}.Contains(point);
}

bool HeadlessControl::IsOwnerActive() const { return window_.active(); }

void HeadlessControl::TrackMouseLeave() {
  std::lock_guard<std::mutex> guard(lock_);
  leaveRequested_ = true;
}

ControlHandler* HeadlessControl::handler() const {
  std::lock_guard<std::mutex> guard(lock_);
  return handler_;
}

int HeadlessControl::bitmapId() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bitmapId_;
}

std::string HeadlessControl::address() const {
  std::lock_guard<std::mutex> guard(lock_);
  return address_;
}

std::string HeadlessControl::fontFace() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fontFace_;
}

int HeadlessControl::fontSize() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fontSize_;
}

int HeadlessControl::invalidations() const {
  std::lock_guard<std::mutex> guard(lock_);
  return invalidations_;
}

// Replaces the whole text instead of adding to it. The limit is applied only here; SetText stores
// longer texts uncut.
void HeadlessControl::Type(const std::string& text) {
  SetText(Utf8Prefix(text, static_cast<std::size_t>(TextLimit())));
}

bool HeadlessControl::TakesMouse() const {
  return kind_ == ControlKind::kButton || kind_ == ControlKind::kEdit || kind_ == ControlKind::kWebView;
}

// Reads and clears the request under one lock, so a request gives at most one leave notice and the
// handler has to ask again.
bool HeadlessControl::TakeLeaveRequest() {
  std::lock_guard<std::mutex> guard(lock_);
  const bool requested = leaveRequested_;
  leaveRequested_ = false;
  return requested;
}

}  // namespace headless
}  // namespace platform
