// Process-wide slots and markers of the task's operations, and the table of
// every flag and marker that more than one thread touches.
//
// A slot is null while nothing holds it. The operation that fills a slot owns
// the handle; the slot only tells others that a transfer is under way.
//
// Threads: UI = the toolkit's UI thread; DW = the download worker; EW = the
// extraction worker; exit = the main thread in the exit hook.
//
// | flag or marker             | set by                   | cleared by              | read by                  |
// |----------------------------|--------------------------|-------------------------|--------------------------|
// | g_easyHandle               | FetchManifestText and    | the same, as it         | Run, which refuses to    |
// |                            | LoadMetalink (UI);       | releases the handle;    | start while set (DW)     |
// |                            | HeldTransferSlots, with  | HeldTransferSlots, as   |                          |
// |                            | the first connection's   | the transfer ends (DW)  |                          |
// |                            | handle (DW)              |                         |                          |
// | g_multiHandle              | HeldTransferSlots (DW)   | the same (DW)           | nobody: a marker only    |
// | g_partFile                 | HeldTransferSlots (DW)   | the same (DW)           | Run, which refuses to    |
// |                            |                          |                         | start while set (DW)     |
// | g_downloadThread           | Start, before the thread | DownloadThreadProc, as  | Start, Pause, the end of |
// |                            | exists (UI)              | its last step (DW); the | the window, the headless |
// |                            |                          | window's constructor    | run (UI); the exit hook  |
// |                            |                          | (UI)                    | (exit)                   |
// | g_extractThread            | OnDownloadFinished, when | ExtractThreadProc, as   | Start, the tick, the     |
// |                            | it unpacks, while        | its last step (EW); the | headless run (UI)        |
// |                            | g_downloadThread is set  | window's constructor    |                          |
// |                            | (UI)                     | (UI)                    |                          |
// | DownloadTask::running      | HeldTransferSlots, as    | HeldTransferSlots, once | the tick, Pause (UI)     |
// |                            | the transfer begins (DW) | it has wound down (DW)  |                          |
// | DownloadTask::             | Pause (UI); the exit     | Run, before each        | the progress callback,   |
// |   abortRequested           | hook (exit)              | transfer (DW)           | Run (DW)                 |
// | DownloadTask::progress     | Run and PieceTransfer    | Run (DW), the same      | the tick (UI), the same  |
// |                            | (DW), under its own lock |                         |                          |
// | ExtractDisplay::m_phase    | ExtractThreadProc (EW);  | OnInitDialog (UI)       | the tick, the headless   |
// |                            | completion (UI)          |                         | run (UI)                 |
// | ExtractDisplay::           | ExtractThreadProc, before| ExtractThreadProc, at   | completion (UI), once    |
// |   m_extractSucceeded,      | m_phase (EW)             | its start (EW)          | m_phase is extracted     |
// |   m_extractFailure         |                          |                         |                          |
// | ExtractDisplay::m_extract  | the pass (EW), under its | OnInitDialog (UI), the  | the tick (UI), the same  |
// |                            | own lock                 | same                    |                          |
// | g_extractProgress          | ExtractThreadProc (EW)   | never                   | the pass (EW)            |
// | the extraction display     | the window, as it starts | the window, before it   | the extraction worker,   |
// |   (SetExtractDisplay)      | (UI)                     | goes (UI)               | holding it meanwhile (EW)|
// | platform::MainWindow       | the window, as it starts | the window, before it   | WithMainDialog (any; its |
// |                            | (UI)                     | goes (UI)               | work runs on UI)         |
// | the install outcome        | completion (UI)          | never                   | the headless run (UI)    |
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

// A transfer's hold on the slots and on the task's `running`, all taken and
// given back together, so that "a download is running" is one fact: from the
// moment its handles and partial file exist until it has wound down. A pause
// asked for before it begins is dropped, and one asked for once `running` is
// seen is kept. Download worker thread.
class HeldTransferSlots {
 public:
  HeldTransferSlots(CURLM* multi, CURL* easy, std::FILE* partFile, std::atomic<bool>& running,
                    std::atomic<bool>& abortRequested)
      : running_(running) {
    g_multiHandle = multi;
    g_easyHandle = easy;
    g_partFile = partFile;
    abortRequested = false;
    running_ = true;
  }
  ~HeldTransferSlots() {
    running_ = false;
    g_partFile = nullptr;
    g_easyHandle = nullptr;
    g_multiHandle = nullptr;
  }
  HeldTransferSlots(const HeldTransferSlots&) = delete;
  HeldTransferSlots& operator=(const HeldTransferSlots&) = delete;

 private:
  std::atomic<bool>& running_;
};

// Whether a transfer or the manifest fetch holds the slots.
inline bool TransferSlotsTaken() { return g_easyHandle.load() != nullptr || g_partFile.load() != nullptr; }
