#include "download/download_task.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <curl/curl.h>

#include "download/task_slots.h"

std::atomic<CURL*> g_easyHandle{nullptr};
std::atomic<CURLM*> g_multiHandle{nullptr};
std::atomic<std::FILE*> g_partFile{nullptr};
std::atomic<bool> g_downloadThread{false};
std::atomic<bool> g_extractThread{false};

namespace {

// How long the exit waits for a download worker after asking it to stop. A
// transferring worker sees the pause within about a second; one that is still
// probing or shows a message may need longer, and is then left to the OS.
constexpr auto kWorkerExitWait = std::chrono::seconds(5);

}  // namespace

DownloadTask::DownloadTask() { curl_global_init(CURL_GLOBAL_ALL); }

DownloadTask& DownloadTask::Instance() {
  // Never deleted: a worker that outlives the exit wait may still read the
  // record, so its memory must stay valid until the process is gone.
  static DownloadTask* const task = [] {
    auto* created = new DownloadTask();
    std::atexit(&DownloadTask::ShutDownAtExit);
    return created;
  }();
  return *task;
}

// The worker owns the libcurl handles and the open partial file; they may be
// released only by it. So the exit asks it to pause and waits for it to wind
// down; libcurl's global state is cleaned up only once no worker is left.
void DownloadTask::ShutDownAtExit() {
  DownloadTask& task = Instance();
  if (g_downloadThread.load()) {
    task.abortRequested = true;
    const auto deadline = std::chrono::steady_clock::now() + kWorkerExitWait;
    while (g_downloadThread.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (g_downloadThread.load()) return;
  }
  curl_global_cleanup();
}

void DownloadTask::SetOnStarted(TaskCallback callback) {
  if (callback != nullptr) onStarted = callback;
}

void DownloadTask::SetOnStopped(TaskCallback callback) {
  if (callback != nullptr) onStopped = callback;
}

void DownloadTask::SetOnFinished(TaskCallback callback) {
  if (callback != nullptr) onFinished = callback;
}
