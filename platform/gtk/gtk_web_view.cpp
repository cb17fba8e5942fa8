#include "platform/gtk/gtk_web_view.h"

#include <webkit2/webkit2.h>

namespace platform {
namespace gtk {
namespace {

using NewWindowCall = std::function<void(const std::string&)>;

GtkWidget* OnCreate(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* address = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (address != nullptr && *address != '\0') (*static_cast<NewWindowCall*>(data))(address);
  // No view of our own: WebKit opens no window.
  return nullptr;
}

void DeleteCall(gpointer data, GClosure* /*closure*/) { delete static_cast<NewWindowCall*>(data); }

}  // namespace

GtkWidget* CreateWebView(std::function<void(const std::string&)> onNewWindow) {
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect_data(view, "create", G_CALLBACK(&OnCreate), new NewWindowCall(std::move(onNewWindow)),
                        &DeleteCall, GConnectFlags(0));
  return view;
}

void LoadAddress(GtkWidget* webView, const std::string& address) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), address.c_str());
}

}  // namespace gtk
}  // namespace platform
