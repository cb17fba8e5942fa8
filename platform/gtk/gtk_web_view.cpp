#include "platform/gtk/gtk_web_view.h"

#include <webkit2/webkit2.h>

#include "platform/web_address.h"

namespace platform {
namespace gtk {
namespace {

using NewWindowCall = std::function<void(const std::string&)>;

GtkWidget* OnCreate(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* address = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (address != nullptr && IsWebAddress(address)) (*static_cast<NewWindowCall*>(data))(address);
  // No view of our own: WebKit opens no window.
  return nullptr;
}

void DeleteCall(gpointer data, GClosure* /*closure*/) { delete static_cast<NewWindowCall*>(data); }

// Navigations of the page itself: only the web, and the empty page a view
// starts with. A link to file:// or another scheme goes nowhere.
gboolean OnDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer /*data*/) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* address = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (address != nullptr && (IsWebAddress(address) || std::string(address) == "about:blank")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

GtkWidget* CreateWebView(std::function<void(const std::string&)> onNewWindow) {
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect_data(view, "create", G_CALLBACK(&OnCreate), new NewWindowCall(std::move(onNewWindow)),
                        &DeleteCall, GConnectFlags(0));
  g_signal_connect(view, "decide-policy", G_CALLBACK(&OnDecidePolicy), nullptr);
  return view;
}

void LoadAddress(GtkWidget* webView, const std::string& address) {
  if (!IsWebAddress(address)) return;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), address.c_str());
}

}  // namespace gtk
}  // namespace platform
