/*
 * Asks isatty about stdout's descriptor, so a pipe or file gives false.
 */
#include "platform/terminal.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

bool StandardOutputIsTerminal() { return ::isatty(::fileno(stdout)) != 0; }

}  // namespace platform
