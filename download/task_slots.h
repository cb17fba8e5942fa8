// Process-wide slots and markers of the task's operations, and the table of
// every flag and marker that more than one thread touches.
//
// A slot is null while nothing holds it. The operation that fills a slot owns
// the handle; the slot only tells others that a transfer is under way.
//
// | flag or marker                  | set by (thread)                               | cleared by (thread)                     | read by (thread)                                  |
// |---------------------------------|-----------------------------------------------|-----------------------------------------|---------------------------------------------------|
// | g_easyHandle                    | FetchManifestText (UI), Run (download worker) | the same, when it releases the handle   | Run, which refuses to start while set (worker)    |
// | g_multiHandle                   | Run (download worker)                         | Run (download worker)                   | nobody: a marker only                             |
// | g_partFile                      | Run's partial file, when open (worker)        | the same, when closed (worker)          | Run, which refuses to start while set (worker)    |
// | g_downloadThread                | Start (UI), before the thread exists          | DownloadThreadProc, last step (worker); | Start, Pause, the window's end, the headless run  |
// |                                 |                                               | the window's constructor (UI)           | (UI); the exit hook (main, at exit)               |
// | g_extractThread                 | OnDownloadFinished's unpacking (UI), while    | ExtractThreadProc, last step (extract   | Start, the tick, the headless run (UI)            |
// |                                 | g_downloadThread is still set                 | worker); the window's constructor (UI)  |                                                   |
// | DownloadTask::running           | Run, as the transfer begins (worker)          | Run, once it has wound down (worker)    | the tick, Pause (UI)                              |
// | DownloadTask::abortRequested    | Pause (UI); the exit hook (main, at exit)     | Run, before each transfer (worker)      | the progress callback, Run (worker)               |
// | DownloadTask::progress          | Run and its callbacks (worker), own lock      | Run (worker), own lock                  | the tick (UI), own lock                           |
// | ExtractDisplay::m_phase         | ExtractThreadProc: extracting, extracted      | OnInitDialog (UI)                       | the tick, the headless run (UI)                   |
// |                                 | (worker); completion: completing (UI)         |                                         |                                                   |
// | ExtractDisplay::m_extractSucceeded | ExtractThreadProc, before m_phase (worker) | ExtractThreadProc, at its start (worker)| completion (UI)                                   |
// | ExtractDisplay::m_extract       | the extraction pass (worker), own lock        | OnInitDialog (UI), own lock             | the tick (UI), own lock                           |
// | g_extractProgress               | ExtractThreadProc (worker)                    | never                                   | the extraction pass (worker)                      |
// | the extraction display slot     | the window, as it starts (UI)                 | the window, before it goes (UI)         | the extraction worker, holding it meanwhile       |
// | platform::MainWindow            | the window, as it starts (UI)                 | the window, before it goes (UI)         | WithMainDialog (any thread, again on the UI one)  |
// | the install outcome             | completion (UI)                               | never (tests reset it)                  | the headless run (UI)                             |
//
// The UI thread is the toolkit's; functions that may run only on one thread
// check it with platform/thread_check.h.
#pragma once

#include <atomic>
#include <cstdio>

#include <curl/curl.h>

extern std::atomic<CURL*> g_easyHandle;
extern std::atomic<CURLM*> g_multiHandle;
extern std::atomic<std::FILE*> g_partFile;

// Set while the download or the extraction worker runs. The starter sets its
// marker before the thread can run, and the thread clears it as its last step.
extern std::atomic<bool> g_downloadThread;
extern std::atomic<bool> g_extractThread;
