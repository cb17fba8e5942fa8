#include "download/startup_request.h"

#include "download/curl_handles.h"

bool SetStartupRequestOptions(CURL* handle, const StartupLimits& limits) {
  return curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.requestTimeoutMs) == CURLE_OK;
}
