// The options shared by the requests that run before the user can act (the
// manifest fetch and the size probe).
#pragma once

#include <curl/curl.h>

#include "download/download_task.h"

// Allowed schemes, no signals, and the startup time limits. False when libcurl
// refused an option.
bool SetStartupRequestOptions(CURL* handle, const StartupLimits& limits);
