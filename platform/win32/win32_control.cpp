/*
 * Turns control templates into Win32 child windows and keeps one object behind each. The
 * constructor makes the window or the web host, stores the object's pointer in the window, puts
 * its own procedure in front of a button's and describes the control to assistive tools. Draw and
 * Colors then supply its looks, both relying on the dialog's window and handler for what lies
 * behind it. Mouse input on a button goes through ButtonProc to the control's handler. Rectangles
 * are set and read in the dialog's client coordinates.
 */
#include <windowsx.h>

#include <vector>

#include <oleacc.h>

#include "platform/draw_context.h"
#include "platform/win32/accessible_control.h"
#include "platform/win32/web_browser_host.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_toolkit.h"
#include "platform/win32/win32_window.h"

namespace platform {
namespace win32 {
namespace {

// The kind decides the window class and styles. Siblings are clipped because controls may overlap,
// and one must not paint over another. The result is null for a web view or when the system
// refuses the window.
HWND CreateChild(HWND parent, const ControlTemplate& from) {
  const wchar_t* windowClass = L"STATIC";
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  switch (from.kind) {
    case ControlKind::kButton:
      windowClass = L"BUTTON";
      style |= BS_OWNERDRAW | WS_TABSTOP;
      break;
    case ControlKind::kPicture:
    case ControlKind::kBitmapStatic:
      // No SS_NOTIFY: the mouse over them goes to the dialog, as it has no
      // input of their own.
      style |= SS_OWNERDRAW;
      break;
    case ControlKind::kLabel:
      // What does not fit gives way at the start: a long output path keeps
      // its end, where the file's name is.
      style |= SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX;
      break;
    case ControlKind::kEdit:
      windowClass = L"EDIT";
      style |= ES_AUTOHSCROLL | ES_LEFT | WS_TABSTOP;
      break;
    case ControlKind::kWebView:
      return nullptr;  // made by WebBrowserHost
  }
  return ::CreateWindowExW(0, windowClass, Wide(from.text != nullptr ? from.text : "").c_str(), style,
                           from.rect.x, from.rect.y, from.rect.width, from.rect.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(from.id)), ::GetModuleHandleW(nullptr),
                           nullptr);
}

// Owner-drawn controls are to a screen reader only what their style says
// (a button, a static); each is told what it is. Buttons keep their window
// text as their name.
void Describe(HWND hwnd, const ControlTemplate& from) {
  // An empty name means the template gave none; only the two picture kinds then get a stock name.
  const std::wstring name = from.accessibleName != nullptr ? Wide(from.accessibleName) : std::wstring();
  switch (from.kind) {
    case ControlKind::kButton:
      DescribeForAssistiveTools(hwnd, ROLE_SYSTEM_PUSHBUTTON, name);
      break;
    case ControlKind::kPicture:
      DescribeForAssistiveTools(hwnd, ROLE_SYSTEM_PROGRESSBAR, name.empty() ? L"progress" : name);
      break;
    case ControlKind::kBitmapStatic:
      DescribeForAssistiveTools(hwnd, ROLE_SYSTEM_GRAPHIC, name.empty() ? L"picture" : name);
      break;
    case ControlKind::kLabel:
      DescribeForAssistiveTools(hwnd, ROLE_SYSTEM_STATICTEXT, name, AccessibleName::kTextElseOurs);
      break;
    case ControlKind::kEdit:
      DescribeForAssistiveTools(hwnd, ROLE_SYSTEM_TEXT, name);
      break;
    case ControlKind::kWebView:
      DescribeForAssistiveTools(hwnd, ROLE_SYSTEM_CLIENT, name);
      break;
  }
}

}  // namespace

Win32Control::Win32Control(Win32DialogWindow& window, const ControlTemplate& from)
    : window_(window), id_(from.id), kind_(from.kind) {
  if (kind_ == ControlKind::kWebView) {
    // The callback holds the window and not this control, and looks up the handler at each call,
    // so it uses whichever handler the window has then.
    Win32DialogWindow* owner = &window_;
    browser_ = std::make_unique<WebBrowserHost>(
        window_.hwnd(), from.id, from.rect, [owner](const std::string& address) { owner->handler().OnNewWindow(address); });
    hwnd_ = browser_->hwnd();
  } else {
    hwnd_ = CreateChild(window_.hwnd(), from);
  }
  if (hwnd_ == nullptr) return;
  // A new child window goes below its siblings; in template order each control
  // lies above the ones before it, so the frames lie under the field and
  // button placed on them.
  ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The user data above must be set before this: ButtonProc reads the control from it without a
  // null check, and messages can arrive as soon as the procedure is replaced.
  if (kind_ == ControlKind::kButton) {
    buttonProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonProc)));
  }
  // This replaces the template's width and height with the bitmap's own.
  if (kind_ == ControlKind::kBitmapStatic && from.bitmapId != 0) SetBitmap(from.bitmapId);
  Describe(hwnd_, from);
}

// The web host destroys its window itself, so that handle is not destroyed a second time here. The
// font goes last, once no window uses it.
Win32Control::~Win32Control() {
  browser_.reset();
  if (hwnd_ != nullptr && kind_ != ControlKind::kWebView) ::DestroyWindow(hwnd_);
  if (font_ != nullptr) ::DeleteObject(font_);
}

// The handler is not owned. It may be null: drawing then shows only the background, and button
// messages get just the system's handling.
void Win32Control::SetHandler(ControlHandler* handler) { handler_ = handler; }

// Marks the control's area of the dialog, with the children in it, for repainting. The rectangle
// is mapped from screen to dialog coordinates as two points; the painting itself comes with a
// later paint message.
void Win32Control::RepaintBehind() {
  RECT rect{};
  ::GetWindowRect(hwnd_, &rect);
  ::MapWindowPoints(nullptr, window_.hwnd(), reinterpret_cast<POINT*>(&rect), 2);
  ::RedrawWindow(window_.hwnd(), &rect, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void Win32Control::SetText(const std::string& text) {
  // The lambda refers to the caller's arguments, so it has to finish before OnUiThread returns.
  OnUiThread(window_.toolkit(), [&] {
    ::SetWindowTextW(hwnd_, Wide(text).c_str());
    // A label can have a transparent background, and its old letters would show through the new
    // ones unless the dialog repaints under it.
    if (kind_ == ControlKind::kLabel) RepaintBehind();
  });
}

std::string Win32Control::GetText() const {
  return OnUiThread(window_.toolkit(), [&]() -> std::string {
    const int length = ::GetWindowTextLengthW(hwnd_);
    // One element more than the length, all zero, keeps the text terminated even when it is empty
    // or nothing is copied.
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(hwnd_, text.data(), length + 1);
    return Utf8(text.data());
  });
}

void Win32Control::Show(bool visible) {
  OnUiThread(window_.toolkit(), [&] {
    ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
    if (!visible) RepaintBehind();
  });
}

bool Win32Control::IsVisible() const {
  return OnUiThread(window_.toolkit(), [&]() -> bool {
    // Reads the control's own style bit. IsWindowVisible would also say no while the dialog itself
    // is hidden.
    return (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
  });
}

void Win32Control::Enable(bool enabled) {
  OnUiThread(window_.toolkit(), [&] { ::EnableWindow(hwnd_, enabled ? TRUE : FALSE); });
}

bool Win32Control::IsEnabled() const {
  return OnUiThread(window_.toolkit(), [&]() -> bool { return ::IsWindowEnabled(hwnd_) != FALSE; });
}

void Win32Control::Invalidate(bool erase) {
  OnUiThread(window_.toolkit(), [&] {
    // The dialog's part is marked too, since what shows through the control is painted there.
    if (erase) RepaintBehind();
    ::InvalidateRect(hwnd_, nullptr, erase ? TRUE : FALSE);
  });
}

void Win32Control::SetRect(const Rect& rect) {
  OnUiThread(window_.toolkit(), [&] {
    ::SetWindowPos(hwnd_, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (browser_) browser_->Resize(rect.width, rect.height);
  });
}

void Win32Control::MoveTo(Point origin) {
  OnUiThread(window_.toolkit(), [&] {
    ::SetWindowPos(hwnd_, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

Rect Win32Control::GetRect() const {
  return OnUiThread(window_.toolkit(), [&] {
    RECT rect{};
    ::GetWindowRect(hwnd_, &rect);
    ::MapWindowPoints(nullptr, window_.hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    // RECT's right and bottom lie just outside the window, so plain differences give the size:
    // left 10 and right 90 make a width of 80.
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  });
}

void Win32Control::SetBitmap(int resourceId) {
  bitmap_.Load(resourceId);
  ::SetWindowPos(hwnd_, nullptr, 0, 0, bitmap_.width(), bitmap_.height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void Win32Control::SetTextLimit(int characters) {
  textLimit_ = characters;
  // The edit control applies the limit to what the user types, not to text set by SetText. Other
  // kinds only remember the number.
  if (kind_ == ControlKind::kEdit) ::SendMessageW(hwnd_, EM_SETLIMITTEXT, static_cast<WPARAM>(characters), 0);
}

int Win32Control::TextLimit() const { return textLimit_; }

// The size in tenths of a point, at the screen's pixels per inch.
void Win32Control::SetFont(const std::string& face, int tenthsOfPoint) {
  HDC screen = ::GetDC(nullptr);
  // There are 720 tenths of a point to an inch: 90 tenths at 96 pixels per inch give 12. The minus
  // sign asks for that height of the characters themselves, not of the line cell.
  const int height = -::MulDiv(tenthsOfPoint, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
  ::ReleaseDC(nullptr, screen);
  HFONT font = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(face).c_str());
  if (font == nullptr) return;
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The window uses the font without copying it, so the old one may go only after the new one has
  // been set.
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
}

void Win32Control::Navigate(const std::string& address) {
  OnUiThread(window_.toolkit(), [&] {
    if (browser_) browser_->Navigate(address);
  });
}

bool Win32Control::IsPointOver(Point point) const {
  // The point is in this control's client coordinates. A control in a hidden dialog counts as not
  // visible here, unlike in IsVisible.
  if (!::IsWindowVisible(hwnd_)) return false;
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  return Rect{0, 0, client.right, client.bottom}.Contains(point);
}

bool Win32Control::IsOwnerActive() const { return ::GetActiveWindow() == window_.hwnd(); }

void Win32Control::TrackMouseLeave() {
  // The system's tracking ends with one leave message, so this has to be called again for the
  // next. The flag lets ButtonProc pass on only a leave that was asked for.
  leaveRequested_ = true;
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
  ::TrackMouseEvent(&track);
}

// Builds the picture in memory in layers, the dialog's background, then the artwork, then the
// focus mark, and copies it to the screen in one step.
void Win32Control::Draw(const DRAWITEMSTRUCT& item) {
  const Rect rect{0, 0, item.rcItem.right - item.rcItem.left, item.rcItem.bottom - item.rcItem.top};
  // Double-buffered like the dialog: a button never flickers through its states.
  HDC memory = ::CreateCompatibleDC(item.hDC);
  // Made from the item's context because a new memory context holds a monochrome bitmap, and a
  // bitmap compatible with that would have no colours.
  HBITMAP picture = ::CreateCompatibleBitmap(item.hDC, rect.width, rect.height);
  HGDIOBJ old = ::SelectObject(memory, picture);
  // What lies under the control first, for artwork with transparent parts.
  POINT origin{0, 0};
  ::MapWindowPoints(hwnd_, window_.hwnd(), &origin, 1);
  ::SetViewportOrgEx(memory, -origin.x, -origin.y, nullptr);
  {
    // With the origin shifted, the dialog paints as if onto itself: for a control at (40, 60), the
    // dialog's pixel (40, 60) lands on (0, 0) of the picture.
    DrawContext background(memory);
    window_.handler().OnPaint(background);
  }
  ::SetViewportOrgEx(memory, 0, 0, nullptr);
  {
    DrawContext context(memory);
    if (kind_ == ControlKind::kBitmapStatic) {
      context.Blit(bitmap_, rect);
    } else if (handler_ != nullptr) {
      handler_->OnDraw(context, rect);
    }
  }
  // The artwork has no focused look of its own: the system's dotted
  // rectangle marks the button Tab reached.
  if (kind_ == ControlKind::kButton && (item.itemState & ODS_FOCUS) != 0 && window_.ShowsFocus()) {
    // Two pixels in from each edge: an 80 by 24 button gets the rectangle from (2, 2) to (78, 22).
    RECT inside{2, 2, rect.width - 2, rect.height - 2};
    ::DrawFocusRect(memory, &inside);
  }
  ::BitBlt(item.hDC, 0, 0, rect.width, rect.height, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(picture);
  ::DeleteDC(memory);
}

bool Win32Control::TakesTabStop() const {
  return (kind_ == ControlKind::kButton || kind_ == ControlKind::kEdit) && ::IsWindowVisible(hwnd_) &&
         ::IsWindowEnabled(hwnd_);
}

void Win32Control::PaintInDialog(DrawContext& context) const {
  if (kind_ != ControlKind::kBitmapStatic || !::IsWindowVisible(hwnd_)) return;
  // GetRect is relative to the dialog, so the context must have its origin at the dialog's client
  // corner.
  context.Blit(bitmap_, GetRect());
}

HBRUSH Win32Control::Colors(HDC dc) {
  const ControlColors colors = window_.handler().OnCtlColor(*this);
  if (colors.hasTextColor) ::SetTextColor(dc, RGB(colors.red, colors.green, colors.blue));
  // Null means no brush was chosen; a text colour set above still holds.
  if (!colors.transparent) return nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  // The dialog's picture, shifted so that this control shows its own part.
  POINT origin{0, 0};
  ::MapWindowPoints(hwnd_, window_.hwnd(), &origin, 1);
  ::SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
  return window_.BackgroundBrush();
}

LRESULT CALLBACK Win32Control::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Set by the constructor before this procedure is installed.
  auto* self = reinterpret_cast<Win32Control*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The button's own handling first (its press, capture and click), then the handler.
  const LRESULT result = ::CallWindowProcW(self->buttonProc_, hwnd, message, wParam, lParam);
  if (self->handler_ == nullptr) return result;
  // These macros keep the sign: while the button holds the capture, a mouse left of or above it
  // gives negative coordinates. For messages that carry no position the point goes unused.
  const Point point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_MOUSEMOVE:
      self->handler_->OnMouseMove(MouseFlags(wParam), point);
      break;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click in place of a button-down;
    // without this case the handler would miss it.
    case WM_LBUTTONDBLCLK:
      self->handler_->OnLButtonDown(MouseFlags(wParam), point);
      break;
    case WM_LBUTTONUP:
      self->handler_->OnLButtonUp(MouseFlags(wParam), point);
      break;
    case WM_MOUSELEAVE:
      if (self->leaveRequested_) {
        // Cleared before the call, so that the handler may ask for tracking again from within
        // OnMouseLeave.
        self->leaveRequested_ = false;
        self->handler_->OnMouseLeave();
      }
      break;
    default:
      break;
  }
  return result;
}

}  // namespace win32
}  // namespace platform
