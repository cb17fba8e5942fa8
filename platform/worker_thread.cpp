/*
 * Starts a detached std::thread and turns the std::system_error of a failed start into false, so
 * callers test a result.
 */
#include "platform/worker_thread.h"

#include <system_error>
#include <thread>
#include <utility>

namespace platform {

bool StartWorkerThread(void (*entry)()) {
  try {
    std::thread(entry).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool StartWorkerThread(std::function<void()> entry) {
  try {
    std::thread(std::move(entry)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace platform
