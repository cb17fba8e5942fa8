// Where a program keeps the user's own data that is no document: on Linux
// $XDG_DATA_HOME (an absolute path), else ~/.local/share; on Windows the
// local application data folder. Any thread.
#pragma once

#include <string>

namespace platform {

// Empty when there is none (no home directory).
std::string UserDataDirectory();

}  // namespace platform
