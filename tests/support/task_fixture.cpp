/*
 * Resets the shared DownloadTask field by field and gives it callbacks that bump counters in one
 * static object, and swaps the platform's message handler for one that collects texts under a
 * lock.
 */
#include "tests/support/task_fixture.h"

namespace testing_support {

CallbackCounts& Callbacks() {
  static CallbackCounts counts;
  return counts;
}

DownloadTask& ResetTask() {
  DownloadTask& task = DownloadTask::Instance();
  task.settings = DownloadSettings();
  task.installDir.clear();
  task.url.clear();
  task.fileName.clear();
  task.expectedSize = -1;
  task.expectedSha256.clear();
  task.manifestExpired = false;
  task.manifestFailure.clear();
  task.metalink.reset();
  task.diskFree = 0;
  task.progress.Set(TransferProgressValues());
  task.running = false;
  task.abortRequested = false;
  task.onStarted = [] { ++Callbacks().started; };
  task.onStopped = [] { ++Callbacks().stopped; };
  task.onFinished = [] { ++Callbacks().finished; };
  task.startupLimits = StartupLimits();
  // Zeroed one by one because atomics cannot be copied, which rules out assigning a fresh
  // CallbackCounts.
  Callbacks().started = 0;
  Callbacks().stopped = 0;
  Callbacks().finished = 0;
  return task;
}

MessageRecorder::MessageRecorder() {
  // The handler captures `this`, so it must be replaced before the recorder goes. Nested recorders
  // have to end in reverse order for the right handler to come back.
  previous_ = platform::SetMessageHandler([this](const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(text);
  });
}

MessageRecorder::~MessageRecorder() { platform::SetMessageHandler(previous_); }

std::vector<std::string> MessageRecorder::messages() const {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

}  // namespace testing_support
