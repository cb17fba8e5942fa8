// Whether the process writes to a terminal.
#pragma once

namespace platform {

// True when standard output is a terminal rather than a file or a pipe.
bool StandardOutputIsTerminal();

}  // namespace platform
