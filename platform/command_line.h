// The program's arguments as UTF-8, like every other text inside it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name. On Linux those of `argv`; on
// Windows read again from the UTF-16 command line, since `argv` holds them in
// the ANSI code page, which cannot spell every path. Main thread.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace platform
