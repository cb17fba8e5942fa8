// --play: the installed game started the way its desktop shortcut starts it.
#pragma once

#include <string>

#include "app/settings.h"

// Starts the launcher of `folder` (empty: the install directory recorded in
// the downloader's store) when its signature is trusted: with wine in the
// game's prefix when it is a Windows program, after the folder is written
// into that prefix's registry, else with the open command. Checked on every
// start, so a launcher changed since the installation is refused rather than
// run. Messages go to the installed toolkit's message box and to standard
// error. Returns the exit status (app/exit_status.h): 0 started, 1 no game
// recorded or it could not be started, 3 refused for its signature, 4 no wine
// for it. Main thread.
int RunPlay(const Settings& settings, const std::string& folder);
