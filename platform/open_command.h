// The command line an open command makes: what OpenDetached starts and what a
// desktop entry is told to start, so that both start a file the same way.
#pragma once

#include <string>
#include <vector>

namespace platform {

// `command` is a program and fixed arguments separated by spaces; `target`
// follows as one more argument, whatever characters it holds. Empty when the
// command names no program; on Windows an empty command leaves the opening to
// the shell, and the target alone is what is started. Any thread.
std::vector<std::string> OpenCommandArguments(const std::string& command, const std::string& target);

}  // namespace platform
