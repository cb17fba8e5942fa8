// The window's reactions to the transfer and the one-second tick.
#include "ui/main_dialog.h"
#include "ui/task_callbacks.h"

// The progress display comes with the download controls; until then the
// transfer's callbacks and the tick change nothing on the window.
void OnDownloadStarted() {}

void OnDownloadStopped() {}

void OnDownloadFinished() {}

void DEZIvuravoruzOvi::OnTimer(int /*timerId*/) {}
