// What the game's desktop shortcut starts.
#pragma once

#include <string>
#include <vector>

// The command line of the shortcut to the launcher `launcherName` of
// `installDir`. Where the system runs Windows programs itself, the launcher
// through `openCommand`, as completion starts it. Elsewhere this program with
// --play and the folder, so that each start checks the launcher's signature
// again right before it runs it, and runs it with wine in the game's prefix.
// Any thread.
std::vector<std::string> PlayCommand(const std::string& installDir, const std::string& launcherName,
                                     const std::string& openCommand);
