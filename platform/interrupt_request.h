// Ctrl-C and SIGTERM in the terminal mode: asked to stop, the run pauses the
// download and ends cleanly instead of dying in the middle of a write.
#pragma once

namespace platform {

// From now on the first Ctrl-C (SIGINT) or SIGTERM only sets the request; a
// second one ends the process as it would have without this. Main thread.
void CatchInterrupts();
// Whether an interrupt has come since CatchInterrupts. Any thread.
bool InterruptRequested();

}  // namespace platform
