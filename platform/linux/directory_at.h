// Opening a directory below another one, creating it first when missing.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/unique_fd.h"

namespace platform {

// Opens `name` in the directory `at` with `openFlags` (which include
// O_DIRECTORY), making it with `mode` when it does not exist. Another writer
// may create it between the two calls; the second open decides. Empty on failure.
UniqueFd OpenOrCreateDirectoryAt(int at, const std::string& name, int openFlags, mode_t mode);

}  // namespace platform
