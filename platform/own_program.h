// This program's own file, for what must start it again (the game's desktop
// shortcut) or find things beside it.
#pragma once

#include <string>

namespace platform {

// The absolute path of the running program; empty when it cannot be told.
// Any thread.
std::string OwnProgramPath();

}  // namespace platform
