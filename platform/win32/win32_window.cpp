#include "platform/win32/win32_window.h"

#include <shlobj.h>
#include <windowsx.h>

#include "platform/draw_context.h"
#include "platform/quit_request.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_toolkit.h"

namespace platform {
namespace win32 {
namespace {

constexpr wchar_t kDialogClass[] = L"OrvaneDialog";

void RegisterDialogClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kDialogClass;
    return ::RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

Point PointOf(LPARAM lParam) { return Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// An icon from a picture with alpha: the mask is unused for 32-bit colour.
HICON IconFromBitmap(const Bitmap& bitmap) {
  if (bitmap.empty()) return nullptr;
  HBITMAP mask = ::CreateBitmap(bitmap.width(), bitmap.height(), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = bitmap.surface();
  info.hbmMask = mask;
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(mask);
  return icon;
}

}  // namespace

unsigned MouseFlags(WPARAM keys) {
  unsigned flags = 0;
  if (keys & MK_LBUTTON) flags |= kMouseLeft;
  if (keys & MK_RBUTTON) flags |= kMouseRight;
  if (keys & MK_MBUTTON) flags |= kMouseMiddle;
  if (keys & MK_SHIFT) flags |= kMouseShift;
  if (keys & MK_CONTROL) flags |= kMouseControl;
  return flags;
}

Win32DialogWindow::Win32DialogWindow(Toolkit& toolkit, const DialogTemplate& dialog, WindowHandler& handler)
    : toolkit_(toolkit), handler_(handler) {
  RegisterDialogClass();
  // A popup: no caption or frame, the skin is the whole window. The system
  // menu and minimise box keep the taskbar's minimise and restore working.
  hwnd_ = ::CreateWindowExW(WS_EX_APPWINDOW, kDialogClass, L"", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                            dialog.rect.x, dialog.rect.y, dialog.rect.width, dialog.rect.height, nullptr, nullptr,
                            ::GetModuleHandleW(nullptr), nullptr);
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  // In template order: the first control lies lowest, so the frames lie
  // under the field and button placed on them.
  for (const ControlTemplate& control : dialog.controls) {
    controls_.push_back(std::make_unique<Win32Control>(*this, control));
  }
}

Win32DialogWindow::~Win32DialogWindow() {
  controls_.clear();
  if (background_ != nullptr) ::DeleteObject(background_);
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  ::DestroyWindow(hwnd_);
  if (icon_ != nullptr) ::DestroyIcon(icon_);
}

Control* Win32DialogWindow::GetControl(int id) {
  for (auto& control : controls_) {
    if (control->id() == id) return control.get();
  }
  return nullptr;
}

Win32Control* Win32DialogWindow::ControlOf(HWND child) {
  for (auto& control : controls_) {
    if (control->hwnd() == child) return control.get();
  }
  return nullptr;
}

void Win32DialogWindow::SetTitle(const std::string& title) {
  OnUiThread(toolkit_, [&] { ::SetWindowTextW(hwnd_, Wide(title).c_str()); });
}

std::string Win32DialogWindow::GetTitle() const {
  return OnUiThread(toolkit_, [&]() -> std::string {
    wchar_t title[512] = {};
    ::GetWindowTextW(hwnd_, title, 512);
    return Utf8(title);
  });
}

void Win32DialogWindow::SetIcon(int resourceId) {
  Bitmap bitmap;
  if (!bitmap.Load(resourceId)) return;
  HICON icon = IconFromBitmap(bitmap);
  if (icon == nullptr) return;
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  if (icon_ != nullptr) ::DestroyIcon(icon_);
  icon_ = icon;
}

void Win32DialogWindow::Resize(int width, int height) {
  OnUiThread(toolkit_, [&] {
    ::SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

Rect Win32DialogWindow::GetRect() const {
  return OnUiThread(toolkit_, [&] {
    RECT rect{};
    ::GetWindowRect(hwnd_, &rect);
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  });
}

void Win32DialogWindow::MoveTo(Point origin) {
  OnUiThread(toolkit_, [&] {
    ::SetWindowPos(hwnd_, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

void Win32DialogWindow::Show() {
  OnUiThread(toolkit_, [&] {
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
  });
}

void Win32DialogWindow::Minimize() {
  OnUiThread(toolkit_, [&] { ::ShowWindow(hwnd_, SW_MINIMIZE); });
}

void Win32DialogWindow::Invalidate(const Rect& area, bool erase) {
  OnUiThread(toolkit_, [&] {
    RECT rect{area.x, area.y, area.x + area.width, area.y + area.height};
    // Children lie above the background: they are painted again too.
    ::RedrawWindow(hwnd_, &rect, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | (erase ? RDW_ERASE : 0));
  });
}

void Win32DialogWindow::Update() {
  OnUiThread(toolkit_, [&] { ::UpdateWindow(hwnd_); });
}

void Win32DialogWindow::SetCapture() { ::SetCapture(hwnd_); }

void Win32DialogWindow::ReleaseCapture() { ::ReleaseCapture(); }

int Win32DialogWindow::StartTimer(int id, int milliseconds) {
  return OnUiThread(toolkit_, [&] {
    // Setting a timer of a running id restarts it.
    ::SetTimer(hwnd_, static_cast<UINT_PTR>(id), static_cast<UINT>(milliseconds), nullptr);
    return id;
  });
}

void Win32DialogWindow::KillTimer(int id) {
  OnUiThread(toolkit_, [&] { ::KillTimer(hwnd_, static_cast<UINT_PTR>(id)); });
}

namespace {

int CALLBACK SelectStartFolder(HWND dialog, UINT message, LPARAM /*param*/, LPARAM data) {
  if (message == BFFM_INITIALIZED) ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

bool Win32DialogWindow::PickFolder(const std::string& title, std::string& path) {
  const std::wstring caption = Wide(title);
  BROWSEINFOW browse{};
  browse.hwndOwner = hwnd_;
  browse.lpszTitle = caption.c_str();
  // Only folders of the file system: a printer or the network has no path.
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // Opened at the folder typed: the dialog selects it once it is up.
  const std::wstring start = Wide(path);
  if (!start.empty()) {
    browse.lpfn = &SelectStartFolder;
    browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
  }
  PIDLIST_ABSOLUTE picked = ::SHBrowseForFolderW(&browse);
  if (picked == nullptr) return false;
  wchar_t folder[MAX_PATH] = {};
  const bool ok = ::SHGetPathFromIDListW(picked, folder) != FALSE;
  ::CoTaskMemFree(picked);
  if (ok) path = Utf8(folder);
  return ok;
}

int Win32DialogWindow::RunModal() {
  Show();
  int exitCode = 0;
  MSG message{};
  while (!TakeQuitRequest(exitCode)) {
    if (::GetMessageW(&message, nullptr, 0, 0) <= 0) break;
    const bool ours = message.hwnd == hwnd_ || ::IsChild(hwnd_, message.hwnd);
    if (message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE) && ours) {
      // Before the focused control (the page included) sees the key.
      if (DispatchDialogKey(handler_, message.wParam == VK_RETURN ? Key::kReturn : Key::kEscape)) continue;
    }
    // Tab from the window, a button or the field; within the page it is the
    // page's. Space needs nothing here: the focused button clicks on it.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
        (message.hwnd == hwnd_ || (ControlOf(message.hwnd) != nullptr && ControlOf(message.hwnd)->TakesTabStop()))) {
      MoveFocus((::GetKeyState(VK_SHIFT) & 0x8000) != 0);
      continue;
    }
    if ((message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONDBLCLK) && ours) ShowFocus(false);
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::ShowWindow(hwnd_, SW_HIDE);
  return exitCode;
}

void Win32DialogWindow::MoveFocus(bool backwards) {
  std::vector<Win32Control*> stops;
  for (const auto& control : controls_) {
    if (control->TakesTabStop()) stops.push_back(control.get());
  }
  if (stops.empty()) return;
  const int count = static_cast<int>(stops.size());
  int at = -1;
  for (int i = 0; i < count; ++i) {
    if (stops[static_cast<std::size_t>(i)]->hwnd() == ::GetFocus()) at = i;
  }
  // From nowhere, Tab starts at the first stop and Shift+Tab at the last.
  const int next = at < 0 ? (backwards ? count - 1 : 0) : (at + (backwards ? count - 1 : 1)) % count;
  ShowFocus(true);
  HWND target = stops[static_cast<std::size_t>(next)]->hwnd();
  ::SetFocus(target);
  // The field shows its whole text selected, as a dialog's field does when tabbed into.
  if (stops[static_cast<std::size_t>(next)]->kind() == ControlKind::kEdit) ::SendMessageW(target, EM_SETSEL, 0, -1);
}

void Win32DialogWindow::ShowFocus(bool shown) {
  if (showsFocus_ == shown) return;
  showsFocus_ = shown;
  if (Win32Control* focused = ControlOf(::GetFocus())) ::InvalidateRect(focused->hwnd(), nullptr, FALSE);
}

// Painted into a picture of the window's size first and copied at once, so
// the background never shows half drawn.
void Win32DialogWindow::Paint() {
  PAINTSTRUCT paint{};
  HDC screen = ::BeginPaint(hwnd_, &paint);
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP picture = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = ::SelectObject(memory, picture);
  {
    DrawContext context(memory);
    handler_.OnPaint(context);
  }
  ::BitBlt(screen, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(picture);
  ::DeleteDC(memory);
  ::EndPaint(hwnd_, &paint);
}

// A transparent edit field has no way to show what lies under it (the
// dialog, the frame it sits in): it paints its background with this picture
// of them instead.
HBRUSH Win32DialogWindow::BackgroundBrush() {
  if (background_ != nullptr) return background_;
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  HDC screen = ::GetDC(hwnd_);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP picture = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = ::SelectObject(memory, picture);
  {
    DrawContext context(memory);
    handler_.OnPaint(context);
    for (const auto& control : controls_) control->PaintInDialog(context);
  }
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::ReleaseDC(hwnd_, screen);
  background_ = ::CreatePatternBrush(picture);
  ::DeleteObject(picture);
  return background_;
}

LRESULT CALLBACK Win32DialogWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32DialogWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32DialogWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT paints all of it
    case WM_PAINT:
      Paint();
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (Win32Control* control = ControlOf(item->hwndItem)) control->Draw(*item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      if (Win32Control* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
        return reinterpret_cast<LRESULT>(control->Colors(reinterpret_cast<HDC>(wParam)));
      }
      break;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (lParam != 0 && code == BN_CLICKED) handler_.OnCommand(id);
      if (lParam != 0 && code == EN_CHANGE) handler_.OnEditChange(id);
      return 0;
    }
    case WM_MOUSEMOVE:
      handler_.OnMouseMove(MouseFlags(wParam), PointOf(lParam));
      return 0;
    case WM_LBUTTONDOWN:
      handler_.OnLButtonDown(MouseFlags(wParam), PointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      handler_.OnLButtonUp(MouseFlags(wParam), PointOf(lParam));
      return 0;
    case WM_TIMER:
      handler_.OnTimer(static_cast<int>(wParam));
      return 0;
    case WM_CLOSE:
      // The system's close (Alt+F4, the taskbar) is the dialog's cancel
      // command; it never destroys the window.
      handler_.OnCommand(kCancelCommand);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace win32
}  // namespace platform
