// Owning handles for libcurl and stdio objects.
#pragma once

#include <cstdio>
#include <memory>

#include <curl/curl.h>

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// Address schemes the downloader speaks: a manifest that names file:// or any
// other scheme must not make us copy local files or talk other protocols.
constexpr const char* kAllowedProtocols = "http,https";
