// Checks that a function runs on the thread it was written for. They stay on
// in every build, tests included: each is one comparison of thread ids. A
// failed check is a programming error; it names the function on standard
// error and aborts, where a silent race would corrupt state much later.
//
// The UI thread is the installed toolkit's. With no toolkit installed there
// is no UI thread to tell apart (tests that drive the task or the extraction
// alone), and both checks pass.
#pragma once

namespace platform {

// `function` may run only on the UI thread.
void ExpectUiThread(const char* function);
// `function` may run only on a worker, never on the UI thread.
void ExpectWorkerThread(const char* function);

}  // namespace platform
