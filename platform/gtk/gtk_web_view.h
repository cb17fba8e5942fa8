// The embedded web page. Only this part of the back end sees WebKit's headers.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace platform {
namespace gtk {

// A web view that asks `onNewWindow` with the address whenever a page wants a
// new window (target=_blank links, window.open), and opens none itself. It
// loads only http and https addresses (see platform/web_address.h); new
// windows for others are not asked for.
GtkWidget* CreateWebView(std::function<void(const std::string&)> onNewWindow);
// Loads `address` when it is a web address; anything else is ignored.
void LoadAddress(GtkWidget* webView, const std::string& address);

}  // namespace gtk
}  // namespace platform
