// The one-copy lock of the program, kept per executable file (by its real
// path): another executable file, even a copy of the same program, has its own.
#pragma once

namespace platform {

// Counts this process as a running copy of its executable for the rest of its
// life, refused or not, and tells whether it is the only one: false while any
// other process of the same executable lives. Two processes that start at the
// same moment cannot both be told true. Main thread, once per process.
bool ClaimSoleInstance();

}  // namespace platform
