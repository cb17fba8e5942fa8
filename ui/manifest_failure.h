// The second line under "获取下载信息失败…": what the window can tell of why
// the manifest could not be used, without asking the server again.
#pragma once

#include <string>

#include "app/settings.h"

// Names the manifest's address with `failure` (DownloadTask::manifestFailure:
// the connection's error, the HTTP status, the signature's or the content's
// fault) and, when the trusted certificates are a file that cannot be read
// (so that no signature can pass), that file. Any thread.
std::string ManifestFailureReason(const Settings& settings, const std::string& failure);
