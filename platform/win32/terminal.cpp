/*
 * Tells whether stdout is a character device, which includes NUL besides a console.
 */
#include "platform/terminal.h"

#include <io.h>

#include <cstdio>

namespace platform {

bool StandardOutputIsTerminal() { return ::_isatty(::_fileno(stdout)) != 0; }

}  // namespace platform
