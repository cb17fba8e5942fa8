// The download worker's thread entry.
#pragma once

// Runs the task's whole download and then clears g_downloadThread as its very
// last step. The starter sets the marker before it starts the thread. Download
// worker thread.
void DownloadThreadProc();
