#include "platform/worker_thread.h"

#include <system_error>
#include <thread>

namespace platform {

bool StartWorkerThread(void (*entry)()) {
  try {
    std::thread(entry).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace platform
