// Puts the process-wide DownloadTask into a known state for a test and counts
// its callbacks; records the messages shown instead of printing them.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_task.h"
#include "platform/message_box.h"

namespace testing_support {

struct CallbackCounts {
  std::atomic<int> started{0};
  std::atomic<int> stopped{0};
  std::atomic<int> finished{0};
};

// The counts of the callbacks that ResetTask installs.
CallbackCounts& Callbacks();

// Clears every field of the task, installs the counting callbacks and zeroes
// their counts.
DownloadTask& ResetTask();

class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<std::string> messages() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> messages_;
  platform::MessageHandler previous_;
};

}  // namespace testing_support
