// The quit request: ends the modal loop of the main window with an exit code.
// UI thread (including the application object's construction, before any
// loop runs: a request made then ends the first loop at once).
#pragma once

namespace platform {

// Queues the request; the modal loop ends when it next looks, nothing is
// closed or waited for.
void PostQuitRequest(int exitCode);
// Takes a queued request: true and its code when there was one.
bool TakeQuitRequest(int& exitCode);
// Whether one is queued, without taking it.
bool QuitRequested();

}  // namespace platform
