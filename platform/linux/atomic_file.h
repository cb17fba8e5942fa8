// Replacing a small file so that readers, and whatever survives a crash, see
// either the old content or the new one, never a part of it.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/unique_fd.h"

namespace platform {

// Writes `content` to a new file beside `name` in the directory open as
// `dirFd`, flushes it to disk and renames it over `name`. On failure the old
// file (if any) is untouched and no temporary file is left behind.
bool ReplaceFileAt(int dirFd, const std::string& name, const std::string& content, mode_t mode);

}  // namespace platform
