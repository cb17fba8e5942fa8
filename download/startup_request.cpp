/*
 * Carries out one blocking request with the startup limits and gathers its body in memory up to a
 * given size. The g_easyHandle marker is set for as long as the handle exists, which lets other
 * code see that a request is under way.
 */
#include "download/startup_request.h"

#include "download/curl_callbacks.h"
#include "download/curl_handles.h"
#include "download/task_slots.h"

bool SetStartupRequestOptions(CURL* handle, const StartupLimits& limits) {
  // The chain stops at the first refused option and leaves those after it unset.
  return curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.requestTimeoutMs) == CURLE_OK;
}

bool FetchStartupBody(const std::string& address, const StartupLimits& limits, std::size_t limit,
                      bool verbose, std::string& body, long& status, std::string& error) {
  BoundedText received;
  received.limit = limit;
  // Cleared first, so that an early return does not leave a status or error from a previous call.
  status = 0;
  error.clear();
  CurlEasy easy(curl_easy_init());
  if (!easy) {
    error = "no request could be made";
    return false;
  }
  g_easyHandle = easy.get();
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_VERBOSE, verbose ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteToBoundedText);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  SetStartupRequestOptions(handle, limits);
  const CURLcode result = curl_easy_perform(handle);
  // Has to be read before the reset below frees the handle.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  easy.reset();
  g_easyHandle = nullptr;
  // Tested before the transfer result so that the caller learns of the size limit: 65536 gives
  // "longer than 64 KiB". `body` is then left untouched.
  if (received.overflowed) {
    error = "longer than " + std::to_string(limit / 1024) + " KiB";
    return false;
  }
  // Handed over even when the transfer failed, so on false `body` may hold only part of the
  // answer.
  body = std::move(received.text);
  if (result != CURLE_OK) error = curl_easy_strerror(result);
  return result == CURLE_OK;
}
