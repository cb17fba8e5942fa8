// Permissions of files written by extraction.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// Extraction worker (any one thread): lets the open `file` be executed by
// those of owner, group and other whom `executeBits` (0111 at most) names and
// who may read it already, so the umask that shaped its read bits shapes these
// too. No write permission is added, and no set-user-ID, set-group-ID or
// sticky bit is left. False when the file system refuses (some keep no
// permissions); the file is then as it was.
bool AddExecuteBits(std::FILE* file, std::uint32_t executeBits);

}  // namespace platform
