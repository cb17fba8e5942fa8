#include "platform/file_mode.h"

namespace platform {

// Windows runs a file by its name's extension, not by permission bits: there
// is nothing to add.
bool AddExecuteBits(std::FILE*, std::uint32_t) { return true; }

}  // namespace platform
