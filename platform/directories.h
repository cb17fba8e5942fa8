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

// Creates one directory that only the user may change (mode 0755 less the
// umask, so that even a umask of 0 leaves it closed to other users). False
// when it could not be made, including when something of that name exists.
bool MakeDirectory(const std::string& path);

// Whether this process may make files in the directory `path`. Where the
// rights cannot be told beforehand (Windows' access lists), true: the write
// then tells. Any thread.
bool CanWriteIn(const std::string& path);

enum class DirectoryTrust { kMissing, kPrivate, kExposed };

// Whether `path`, not followed when it is a symbolic link, can hold the
// user's files: kPrivate for a directory owned by the user that neither its
// group nor others may write to; kExposed for anything else of that name (a
// link, a file, a directory of another user or one others may write to);
// kMissing when nothing of that name can be looked up. Any thread.
DirectoryTrust ExamineDirectory(const std::string& path);

// The free bytes of the file system that holds `path` that an ordinary user
// may fill: the blocks kept for the administrator do not count, as `df`
// shows them. False when it cannot be measured.
bool FreeDiskBytes(const std::string& path, std::uint64_t& bytes);

}  // namespace platform
