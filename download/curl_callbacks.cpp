#include "download/curl_callbacks.h"

#include <cstdio>
#include <string>

#include "download/download_task.h"
#include "platform/thread_check.h"

std::size_t WriteToBoundedText(char* data, std::size_t size, std::size_t count, void* target) {
  auto* bounded = static_cast<BoundedText*>(target);
  const std::size_t bytes = size * count;
  if (bounded->overflowed || bytes > bounded->limit - bounded->text.size()) {
    bounded->overflowed = true;
    return 0;
  }
  bounded->text.append(data, bytes);
  return bytes;
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* stream) {
  platform::ExpectWorkerThread(__func__);
  return std::fwrite(data, size, count, static_cast<std::FILE*>(stream));
}

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

int OnTransferProgress(void* easyHandle, curl_off_t, curl_off_t downloadNow, curl_off_t,
                       curl_off_t) {
  platform::ExpectWorkerThread(__func__);
  DownloadTask& task = DownloadTask::Instance();
  curl_off_t bytesPerSecond = 0;
  if (curl_easy_getinfo(static_cast<CURL*>(easyHandle), CURLINFO_SPEED_DOWNLOAD_T,
                        &bytesPerSecond) == CURLE_OK) {
    task.progress.SetSpeed(static_cast<double>(bytesPerSecond));
  }
  task.progress.SetReceived(static_cast<double>(downloadNow));
  return task.abortRequested ? 1 : 0;
}
