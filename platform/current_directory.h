// The process's current directory, and paths taken from it. Any thread.
#pragma once

#include <string>

namespace platform {

// Empty when it cannot be read (for example when it was removed).
std::string CurrentDirectory();

// A relative `path` joined to the current directory, so that it still names
// the same place when handed to another program or read back later. An empty
// or absolute path, or any path while the current directory cannot be read,
// comes back as it is.
std::string AbsolutePath(const std::string& path);

// `path` written plainly, as it is recorded and shown: no "." levels, no
// doubled separators and no separator at the end, the root's own excepted
// ("/", "C:\\"). ".." is kept: what it leads to depends on links. An empty
// path stays empty.
std::string NormalisedPath(const std::string& path);

}  // namespace platform
