// The terminal mode: the window's own logic on the headless toolkit, driven
// as a user would drive the window.
#pragma once

#include <string>

#include "app/settings.h"

namespace platform {
namespace headless {
class HeadlessToolkit;
}  // namespace headless
}  // namespace platform

// Runs the application with `toolkit` installed: once the window has
// initialised, types `directory` into the directory field and presses Start;
// the status line is printed on every tick and messages go to standard error.
// The run ends when the installation completed or failed, when an installer
// is ready (its path is printed; it is not run) or when the download ended
// without the whole file. Returns the process's exit status: 0 when the
// download finished and an archive was installed or a trusted installer is
// ready, 3 when the launcher or the installer was refused for its signature,
// 1 otherwise. Main thread, which is the toolkit's UI thread.
int RunHeadless(platform::headless::HeadlessToolkit& toolkit, const Settings& settings,
                const std::string& directory);
