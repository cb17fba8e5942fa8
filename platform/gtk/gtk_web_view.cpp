#include "platform/gtk/gtk_web_view.h"

#include <webkit2/webkit2.h>

#include "platform/unavailable_page.h"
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
// The page's own answer is an error (404, 500): it is not shown; the load
// then fails, and OnLoadFailed shows the local page with the status.
constexpr char kFailedStatus[] = "orvane-failed-status";

gboolean RefuseErrorAnswer(WebKitWebView* view, WebKitPolicyDecision* decision) {
  auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
  const guint status = response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
  if (status < 400) return FALSE;
  g_object_set_data(G_OBJECT(view), kFailedStatus, GUINT_TO_POINTER(status));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Whether the answer asks to be saved rather than shown.
bool IsAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
  char* disposition = nullptr;
  GHashTable* parameters = nullptr;
  if (headers == nullptr || !soup_message_headers_get_content_disposition(headers, &disposition, &parameters)) {
    return false;
  }
  const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  if (parameters != nullptr) g_hash_table_destroy(parameters);
  return attachment;
}

// The page is shown, never saved: an answer the view cannot show, or one that
// asks to be saved as a file, would otherwise land in the player's folders
// under a name the server chose, from any page the view is led to.
// The page that led there stays; the refused load is no failure to show.
constexpr char kRefusedDownload[] = "orvane-refused-download";

gboolean RefuseDownload(WebKitWebView* view, WebKitPolicyDecision* decision) {
  auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_mime_type_supported(responseDecision) &&
      !IsAttachment(webkit_response_policy_decision_get_response(responseDecision))) {
    return FALSE;
  }
  if (webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)) {
    g_object_set_data(G_OBJECT(view), kRefusedDownload, GINT_TO_POINTER(1));
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Whatever else starts a download (a link with the download attribute, a
// script) is stopped before a byte is written.
void OnDownloadStarted(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer /*data*/) {
  webkit_download_cancel(download);
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent /*event*/, gchar* address, GError* error,
                      gpointer /*data*/) {
  const guint status = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), kFailedStatus));
  g_object_set_data(G_OBJECT(view), kFailedStatus, nullptr);
  if (g_object_steal_data(G_OBJECT(view), kRefusedDownload) != nullptr) return TRUE;
  // A load replaced by the next one is no failure.
  if (status == 0 && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  const std::string reason =
      status != 0 ? "HTTP " + std::to_string(status) : std::string(error != nullptr ? error->message : "");
  const std::string shown = address != nullptr ? address : "";
  webkit_web_view_load_alternate_html(view, UnavailablePage(shown, reason).c_str(), shown.c_str(), nullptr);
  return TRUE;
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer /*data*/) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return RefuseErrorAnswer(view, decision) || RefuseDownload(view, decision);
  }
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
  g_signal_connect(view, "load-failed", G_CALLBACK(&OnLoadFailed), nullptr);
  // The context is the process's one, shared by every view: connected once.
  WebKitWebContext* context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(view));
  if (g_signal_handler_find(context, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                            reinterpret_cast<gpointer>(&OnDownloadStarted), nullptr) == 0) {
    g_signal_connect(context, "download-started", G_CALLBACK(&OnDownloadStarted), nullptr);
  }
  return view;
}

void LoadAddress(GtkWidget* webView, const std::string& address) {
  if (!IsWebAddress(address)) return;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), address.c_str());
}

}  // namespace gtk
}  // namespace platform
