#include "download/curl_callbacks.h"

#include <cstdio>
#include <string>

#include "download/download_task.h"
#include "download/sha256.h"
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

std::size_t WriteToPartFile(char* data, std::size_t size, std::size_t count, void* sink) {
  platform::ExpectWorkerThread(__func__);
  const PartSink& part = *static_cast<PartSink*>(sink);
  const std::size_t written = std::fwrite(data, size, count, part.file);
  if (part.hash != nullptr) part.hash->Update(data, written * size);
  return written;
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
