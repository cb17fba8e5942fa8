// Starting another program without waiting for it.
#pragma once

#include <string>

namespace platform {

// Starts `command`, a program and fixed arguments separated by spaces, with
// `target` appended as one more argument (OpenCommandArguments), in the
// directory `workDir` (empty: the current one). No shell sees the target, so no character in it is special.
// Does not wait for the program. False when it could not be started.
bool OpenDetached(const std::string& command, const std::string& target,
                  const std::string& workDir);

}  // namespace platform
