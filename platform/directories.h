// Looking up, creating and measuring directories chosen by the user.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class PathKind { kMissing, kDirectory, kOther };

// What `path` names, following symbolic links. A path that ends in a
// separator names nothing, the root itself excepted: the user's text is looked
// up as one entry, as the window system's directory search does.
PathKind LookUpPath(const std::string& path);

// Creates one directory (mode 0777 less the umask). False when it could not
// be made, including when something of that name exists.
bool MakeDirectory(const std::string& path);

// The free bytes of the file system that holds `path` that an ordinary user
// may fill: the blocks kept for the administrator do not count, as `df`
// shows them. False when it cannot be measured.
bool FreeDiskBytes(const std::string& path, std::uint64_t& bytes);

}  // namespace platform
