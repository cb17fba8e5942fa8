// The process's current directory.
#pragma once

#include <string>

namespace platform {

// Empty when it cannot be read (for example when it was removed).
std::string CurrentDirectory();

}  // namespace platform
