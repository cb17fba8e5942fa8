// The Win32 dialog window and its controls: a popup window without caption
// or frame, painted by the dialog's handler with GDI (double-buffered), and
// child windows placed in pixels: owner-drawn buttons and statics, a static
// text, an edit field, and the WebBrowser control.
//
// Threads: windows are touched on the UI thread only. The calls that workers
// may make (see platform/window.h) are carried to the UI thread, and the
// worker waits for them.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/toolkit.h"
#include "platform/window.h"

namespace platform {
namespace win32 {

class Win32DialogWindow;
class WebBrowserHost;

class Win32Control : public Control {
 public:
  Win32Control(Win32DialogWindow& window, const ControlTemplate& from);
  ~Win32Control() override;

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

  HWND hwnd() const { return hwnd_; }
  // WM_DRAWITEM of an owner-drawn button or static.
  void Draw(const DRAWITEMSTRUCT& item);
  // The brush of WM_CTLCOLORSTATIC / WM_CTLCOLOREDIT.
  HBRUSH Colors(HDC dc);
  // A bitmap static paints its picture where it lies in the dialog.
  void PaintInDialog(DrawContext& context) const;
  // Tab stops at the shown, enabled buttons and the field.
  bool TakesTabStop() const;

 private:
  static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The dialog's background under a transparent text is painted again when
  // the text changes, or the old letters would stay.
  void RepaintBehind();

  Win32DialogWindow& window_;
  const int id_;
  const ControlKind kind_;
  HWND hwnd_ = nullptr;
  WNDPROC buttonProc_ = nullptr;
  ControlHandler* handler_ = nullptr;
  Bitmap bitmap_;
  HFONT font_ = nullptr;
  int textLimit_ = 0;
  bool leaveRequested_ = false;
  std::unique_ptr<WebBrowserHost> browser_;
};

class Win32DialogWindow : public Window {
 public:
  Win32DialogWindow(Toolkit& toolkit, const DialogTemplate& dialog, WindowHandler& handler);
  ~Win32DialogWindow() override;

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

  Toolkit& toolkit() { return toolkit_; }
  WindowHandler& handler() { return handler_; }
  HWND hwnd() const { return hwnd_; }
  // The dialog's background with the pictures of its bitmap statics, as a
  // brush for controls without a background of their own; aligned to the
  // window's origin. Made at its first use.
  HBRUSH BackgroundBrush();
  // Whether the focused button shows it: after Tab, not after a click, as
  // the mouse user knows where they clicked.
  bool ShowsFocus() const { return showsFocus_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  Win32Control* ControlOf(HWND child);
  // Tab and Shift+Tab: the next tab stop in template order, round the end.
  void MoveFocus(bool backwards);
  void ShowFocus(bool shown);

  Toolkit& toolkit_;
  WindowHandler& handler_;
  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  HBRUSH background_ = nullptr;
  bool showsFocus_ = false;
  std::vector<std::unique_ptr<Win32Control>> controls_;
};

// Mouse key-state flags of a message's MK_ flags.
unsigned MouseFlags(WPARAM keys);

}  // namespace win32
}  // namespace platform
