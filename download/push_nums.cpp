/*
 * Posts a text body to a fixed path under a service address and waits for the exchange to end,
 * passing neither the reply nor a failure on to the caller.
 */
#include <string>

#include "download/curl_callbacks.h"
#include "download/curl_handles.h"
#include "download/download_task.h"
#include "platform/thread_check.h"

namespace {

constexpr char kReportPath[] = "/vantix/download/pushNums.html";

}  // namespace

void PostRateReport(const std::string& serviceUrl, const std::string& body) {
  CurlEasy easy(curl_easy_init());
  if (!easy) return;
  CURL* handle = easy.get();
  const std::string address = serviceUrl + kReportPath;
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  // Makes the request a POST. libcurl keeps only the pointer, so the body must live until the
  // transfer returns.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
  // Time-outs from signals are unsafe beside the download worker's thread.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // The call below blocks its thread, which is the UI thread when PushNums calls, so this limit
  // bounds the wait.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kReportTimeLimitMs);
  curl_easy_perform(handle);
}

void DownloadTask::PushNums(const std::string& body) {
  platform::ExpectUiThread(__func__);
  PostRateReport(settings.activityUrl, body);
}
