// Owning handles for libcurl objects.
#pragma once

#include <memory>

#include <curl/curl.h>

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

// Address schemes the downloader speaks: a manifest that names file:// or any
// other scheme must not make us copy local files or talk other protocols.
constexpr const char* kAllowedProtocols = "http,https";
