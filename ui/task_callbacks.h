// The download task's callbacks into the window. They take no context: each
// finds the window as the application's main window (MainDialog) and does
// nothing when there is none. Download worker thread, and the UI thread when
// Pause calls OnDownloadStopped.
#pragma once

void OnDownloadStarted();
void OnDownloadStopped();
void OnDownloadFinished();
