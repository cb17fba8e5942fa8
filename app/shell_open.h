// Opening a file or a web address the way the user's desktop would.
#pragma once

#include <string>

// Opens `target` with the open command of the settings, in `workDir` (empty:
// the current directory), without waiting. False when nothing could be started.
bool ShellOpen(const std::string& target, const std::string& workDir = std::string());
