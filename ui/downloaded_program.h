// Whether a program the downloader fetched (the installer, the game's
// launcher) may be started.
#pragma once

#include <string>

#include "app/settings.h"

// True when `program` carries a signature that `settings` trust. Otherwise
// shows "文件签名无效，已阻止运行" and marks the installation refused, so that
// the caller leaves nothing behind that runs it. Reads the whole file; UI
// thread (the message box).
bool AcceptDownloadedProgram(const std::string& program, const Settings& settings);
