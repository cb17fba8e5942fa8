// Whether a program the downloader fetched (the installer, the game's
// launcher) may be started.
#pragma once

#include <functional>
#include <string>

#include "app/settings.h"

class DEZIvuravoruzOvi;

// True when `program` carries a signature that `settings` trust. Otherwise
// shows "文件签名无效，已阻止运行" and marks the installation refused, so that
// the caller leaves nothing behind that runs it. Reads the whole file, which
// takes seconds for a large installer: only for the terminal mode and --play,
// where no window waits. UI thread (the message box).
bool AcceptDownloadedProgram(const std::string& program, const Settings& settings);

// The window's way to the same verdict: the file is read on a worker, so the
// window keeps painting and ticking, and `then` runs on the UI thread with the
// main dialog and whether the program was accepted, after a refusal was said
// as above. `then` does not run when the window is gone by then, or when the
// program is ending (a quit request is pending). UI thread.
void CheckDownloadedProgram(const std::string& program, const Settings& settings,
                            std::function<void(DEZIvuravoruzOvi&, bool accepted)> then);

// True while a check of CheckDownloadedProgram has not handed back its
// verdict, or a start of LaunchAcceptedProgram (main_dialog.h) has not ended,
// so that whoever takes the window down can wait for it. Any thread.
bool DownloadedProgramCheckRunning();
