// The window toolkit: a dialog with absolutely placed child controls. Two back
// ends implement it, GTK (platform/gtk/) and headless (platform/headless/).
//
// Threads: every call is made on the UI thread, except the Control calls the
// header marks as callable from workers; those take effect as if made on the UI
// thread, and a worker that makes one waits until it has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw_context.h"
#include "platform/geometry.h"

namespace platform {

enum class ControlKind {
  kButton,         // owner-drawn push button: its handler paints it
  kLabel,          // one line of static text
  kBitmapStatic,   // shows one bitmap at its own size
  kPicture,        // owner-drawn static: its handler paints it
  kEdit,           // single-line text field
  kWebView,        // embedded web page
};

// Key-state flags of the mouse handlers.
constexpr unsigned kMouseLeft = 0x01;
constexpr unsigned kMouseRight = 0x02;
constexpr unsigned kMouseShift = 0x04;
constexpr unsigned kMouseControl = 0x08;
constexpr unsigned kMouseMiddle = 0x10;

enum class Key { kReturn, kEscape, kOther };

// The commands a dialog gets from its keyboard and its system close, as well
// as from the buttons of the same ids.
constexpr int kOkCommand = 1;      // Enter
constexpr int kCancelCommand = 2;  // Escape and the window's close

// How a static text or edit control paints itself, answered by the dialog.
struct ControlColors {
  bool transparent = false;   // no background of its own: the dialog's shows through
  bool hasTextColor = false;
  std::uint8_t red = 0, green = 0, blue = 0;
};

// The painting and mouse input of an owner-drawn control (button, picture).
// The platform's own handling of a message (a button's press, capture and
// click) runs before the handler is called. UI thread.
class ControlHandler {
 public:
  virtual ~ControlHandler() = default;
  // `item` is the control's own rectangle, origin 0,0.
  virtual void OnDraw(DrawContext& context, const Rect& item) = 0;
  // Positions are in the control's client coordinates.
  virtual void OnMouseMove(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnLButtonDown(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnLButtonUp(unsigned /*flags*/, Point /*point*/) {}
  // Only after TrackMouseLeave, once per request.
  virtual void OnMouseLeave() {}
};

class Control {
 public:
  virtual ~Control() = default;

  virtual int id() const = 0;
  virtual ControlKind kind() const = 0;
  // Routes painting and mouse input of an owner-drawn control; null stops it.
  virtual void SetHandler(ControlHandler* handler) = 0;

  // Callable from workers: text, visibility, enabled state, repaint.
  virtual void SetText(const std::string& text) = 0;
  virtual std::string GetText() const = 0;
  virtual void Show(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void Enable(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  // Asks for the control to be painted again (erase: its background first).
  virtual void Invalidate(bool erase) = 0;

  // Place and size in the dialog's client coordinates.
  virtual void SetRect(const Rect& rect) = 0;
  // Moves without changing the size.
  virtual void MoveTo(Point origin) = 0;
  virtual Rect GetRect() const = 0;

  // Bitmap static: the bitmap shown; the control takes the bitmap's size.
  virtual void SetBitmap(int resourceId) = 0;
  // Edit: at most this many characters can be entered.
  virtual void SetTextLimit(int characters) = 0;
  virtual int TextLimit() const = 0;
  // Edit and label: the font, by face name and size in tenths of a point.
  virtual void SetFont(const std::string& face, int tenthsOfPoint) = 0;
  // Web view: loads the address.
  virtual void Navigate(const std::string& address) = 0;

  // Whether `point` (control client coordinates) lies on this control as it
  // shows on screen: the hover test of the skinned controls.
  virtual bool IsPointOver(Point point) const = 0;
  // Whether this control's window is the active one of the program.
  virtual bool IsOwnerActive() const = 0;
  // Asks for one OnMouseLeave when the cursor next leaves the control.
  virtual void TrackMouseLeave() = 0;
};

// What a dialog does with its window's events. UI thread.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  // Paints the background; the controls are painted over it.
  virtual void OnPaint(DrawContext& /*context*/) {}
  // Asked when a static text or edit control is painted.
  virtual ControlColors OnCtlColor(const Control& /*control*/) { return ControlColors(); }
  // Sees every key before the focused control; true swallows it.
  virtual bool PreTranslateKey(Key /*key*/) { return false; }
  // A button click, or kOkCommand / kCancelCommand from the keyboard and the
  // window's close.
  virtual void OnCommand(int /*controlId*/) {}
  // Every change of an edit control's text, typed or set.
  virtual void OnEditChange(int /*controlId*/) {}
  // Mouse input that no control takes (background and static controls);
  // positions in the dialog's client coordinates.
  virtual void OnMouseMove(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnLButtonDown(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnLButtonUp(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnTimer(int /*timerId*/) {}
  // The web view asked for a new window for `address`; none is opened.
  virtual void OnNewWindow(const std::string& /*address*/) {}
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  Rect rect;
  int bitmapId;      // bitmap statics: the bitmap; 0 for none
  const char* text;  // never drawn by owner-drawn buttons
  // What a screen reader calls the control when its text does not say it (the
  // field, whose text is what was typed, and the status line); null: its text.
  const char* accessibleName = nullptr;
};

struct DialogTemplate {
  Rect rect;  // origin on screen and size, in pixels
  std::vector<ControlTemplate> controls;
};

class Window {
 public:
  virtual ~Window() = default;

  // The control of that id, null when there is none.
  virtual Control* GetControl(int id) = 0;

  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetIcon(int resourceId) = 0;
  // Resizes without moving.
  virtual void Resize(int width, int height) = 0;
  // In screen coordinates.
  virtual Rect GetRect() const = 0;
  virtual void MoveTo(Point origin) = 0;
  virtual void Show() = 0;
  virtual void Minimize() = 0;

  // Asks for an area (dialog client coordinates) to be painted again.
  virtual void Invalidate(const Rect& area, bool erase) = 0;
  // Paints what is pending now, where the toolkit allows it.
  virtual void Update() = 0;

  // While captured, the dialog gets the mouse moves outside its area too.
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;

  // OnTimer(id) about every `milliseconds` on the UI thread until killed;
  // starting an id that runs restarts it. Returns the id.
  virtual int StartTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;

  // The folder picker, opened at the folder `path` names when it names one
  // (the text the player typed), and sized to fit a small screen. False when
  // cancelled or nothing usable was picked; `path` is then unchanged.
  virtual bool PickFolder(const std::string& title, std::string& path) = 0;

  // Shows the window and handles its events until the quit request (see
  // quit_request.h); returns the request's exit code.
  virtual int RunModal() = 0;
};

}  // namespace platform
