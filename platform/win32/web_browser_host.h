// The WebBrowser control (IWebBrowser2) in a child window of the dialog,
// hosted by the system's ActiveX host window class (AtlAxWin of atl.dll):
// navigation to web addresses only, new windows answered by the dialog, and
// a page that cannot be loaded replaced by the local page in the window's
// colours (platform/unavailable_page.h). UI thread.
#pragma once

#include <windows.h>

#include <exdisp.h>

#include <functional>
#include <string>

#include "platform/geometry.h"
#include "platform/win32/unique_handle.h"

namespace platform {
namespace win32 {

class BrowserEvents;

class WebBrowserHost {
 public:
  using NewWindowCall = std::function<void(const std::string& address)>;

  // Makes the child window with id `id` at `rect` of `parent`. The window
  // exists even when the control cannot be made (no browser on the system):
  // the page's place then stays empty.
  WebBrowserHost(HWND parent, int id, const Rect& rect, NewWindowCall onNewWindow);
  ~WebBrowserHost();
  WebBrowserHost(const WebBrowserHost&) = delete;
  WebBrowserHost& operator=(const WebBrowserHost&) = delete;

  HWND hwnd() const { return hwnd_; }
  // Loads the address; anything but http and https is ignored.
  void Navigate(const std::string& address);
  void Resize(int width, int height);

 private:
  // The top page's navigation to `address` failed with `status` (an HTTP
  // status, or the system's error code): the local page goes in its place.
  void ShowUnavailable(const std::string& address, long status);
  // The control's empty page is up: the local page waiting for it is written.
  void WriteWaitingPage();

  HWND hwnd_ = nullptr;
  std::string waitingPage_;
  ComPtr<IWebBrowser2> browser_;
  BrowserEvents* events_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace win32
}  // namespace platform
