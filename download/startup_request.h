// The requests that run before the user can act (the manifest, its signature
// and Metalink, and the size probe): their shared options, and one fetch of a
// bounded body.
#pragma once

#include <cstddef>
#include <string>

#include <curl/curl.h>

#include "download/download_task.h"

// Allowed schemes, no signals, and the startup time limits. False when libcurl
// refused an option.
bool SetStartupRequestOptions(CURL* handle, const StartupLimits& limits);

// One startup request's body, at most `limit` bytes, and its HTTP status (0
// when none came). Error answers are read like any other. False when the
// body did not come whole, with the reason in `error`. Marks g_easyHandle
// while it runs.
// UI thread.
bool FetchStartupBody(const std::string& address, const StartupLimits& limits, std::size_t limit,
                      bool verbose, std::string& body, long& status, std::string& error);
