// The GTK dialog window and its controls: an undecorated window with a
// GtkFixed that places every control in pixels.
//
// Threads: GTK is touched on the UI thread only. The calls that workers may
// make (see platform/window.h) are carried to the UI thread, and the worker
// waits for them.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/bitmap.h"
#include "platform/toolkit.h"
#include "platform/window.h"

namespace platform {
namespace gtk {

class GtkDialogWindow;

// Built by the window's constructor from one template entry and owned by that window, so a pointer
// from GetControl is good only while the window lives.
class GtkControl : public Control {
 public:
  GtkControl(GtkDialogWindow& window, const ControlTemplate& from);
  ~GtkControl() override;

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

  GtkWidget* widget() const { return widget_; }

 private:
  void ApplyStyle();
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cairo, gpointer self);
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static void OnChanged(GtkEditable* editable, gpointer self);

  // Outlives this control: the window's destructor clears its controls before it destroys the GTK
  // window that holds them.
  GtkDialogWindow& window_;
  const int id_;
  const ControlKind kind_;
  GtkWidget* widget_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  ControlHandler* handler_ = nullptr;
  Rect rect_;
  Bitmap bitmap_;
  int textLimit_ = 0;
  std::string fontFace_;
  int fontSize_ = 0;
  bool pressed_ = false;
  bool leaveRequested_ = false;
};

class GtkDialogWindow : public Window {
 public:
  GtkDialogWindow(Toolkit& toolkit, const DialogTemplate& dialog, WindowHandler& handler);
  ~GtkDialogWindow() override;

  // Searches in template order, so the first control wins where an id occurs twice; an unknown id
  // gives null. The window keeps ownership.
  Control* GetControl(int id) override;
  void SetTitle(const std::string& title) override;
  std::string GetTitle() const override;
  void SetIcon(int resourceId) override;
  void Resize(int width, int height) override;
  // The origin is asked of GTK, but the size comes from width_ and height_, so it is the one last
  // set here.
  Rect GetRect() const override;
  void MoveTo(Point origin) override;
  void Show() override;
  void Minimize() override;
  void Invalidate(const Rect& area, bool erase) override;
  void Update() override;
  void SetCapture() override;
  void ReleaseCapture() override;
  // Ends a running timer of the same id first, so starting it again begins a full new interval.
  // The timer repeats until KillTimer or the window's destructor removes it.
  int StartTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;
  // `path` chooses the starting folder and is overwritten only when the result is true. The call
  // runs a nested main loop and is not carried to the UI thread, so it must be made there.
  bool PickFolder(const std::string& title, std::string& path) override;
  int RunModal() override;

  Toolkit& toolkit() { return toolkit_; }
  WindowHandler& handler() { return handler_; }
  GtkWidget* window() const { return window_; }
  GtkWidget* fixed() const { return fixed_; }

 private:
  // GLib hands a timeout callback a single pointer, so this pairs the window with the timer's id.
  // The source owns it and deletes it when removed.
  struct TimerSource;
  static gboolean OnPaint(GtkWidget* widget, cairo_t* cairo, gpointer self);
  // GDK's state mask shows the buttons just before the event, so a press adds kMouseLeft and a
  // release takes it out.
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnTimerTick(gpointer source);

  Toolkit& toolkit_;
  WindowHandler& handler_;
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  std::vector<std::unique_ptr<GtkControl>> controls_;
  std::map<int, guint> timers_;
  int width_ = 0;
  int height_ = 0;
};

// Mouse key-state flags of a GDK state mask.
unsigned MouseFlags(guint state);

}  // namespace gtk
}  // namespace platform

namespace platform {
namespace gtk {

// Runs `call` on the UI thread (at once when already there) and returns its result.
template <typename Call>
auto OnUiThread(Toolkit& toolkit, Call call) -> decltype(call()) {
  using Result = decltype(call());
  if (toolkit.OnUiThread()) return call();
  // A void result cannot be stored in a variable, so such calls need a branch of their own.
  if constexpr (std::is_void_v<Result>) {
    toolkit.RunOnUiThread(call);
  } else {
    // Needs a Result that can be default-constructed and assigned. The lambda writes to this stack
    // variable, so RunOnUiThread must not return before the call has run.
    Result result{};
    toolkit.RunOnUiThread([&] { result = call(); });
    return result;
  }
}

}  // namespace gtk
}  // namespace platform
