// Whether a file the downloader fetched is a Windows program, and for which
// width of processor: a system without Windows needs a runner for it, and a
// 32-bit one needs a runner that can run 32-bit code.
#pragma once

#include <string>

namespace platform {

enum class WindowsProgram { kNone, k32Bit, k64Bit };

// From the file's PE headers: PE32 is 32-bit, PE32+ 64-bit; anything without
// headers we understand (a script, a native program, a missing file) is
// kNone. Reads a few hundred bytes. Any thread.
WindowsProgram ReadWindowsProgram(const std::string& path);

}  // namespace platform
