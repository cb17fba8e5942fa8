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
// initialised, types `directory` into the directory field and presses Start.
// The status line goes to standard output, rewritten in place on a terminal
// (one line per status otherwise, and always with `verbose`); messages and
// their reasons go to standard error, each on lines of their own. What the
// libraries print on standard output is shown on standard error with
// `verbose` and dropped otherwise. The web site is never opened.
//
// The run ends when the installation completed (the last line names the
// installed folder) or failed, when an installer is ready (its path is
// printed; it is not run), when the download ended without the whole file, or
// on Ctrl-C or SIGTERM, which pause the download and say how to resume.
// Returns the process's exit status (app/exit_status.h): 3 when the launcher
// or the installer was refused for its signature. Main thread, which
// is the toolkit's UI thread.
int RunHeadless(platform::headless::HeadlessToolkit& toolkit, const Settings& settings,
                const std::string& directory, bool verbose);
