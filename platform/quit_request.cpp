/*
 * Holds one pending exit code behind a mutex: posting stores it and wakes the toolkit, taking
 * hands it over once.
 */
#include "platform/quit_request.h"

#include <mutex>

#include "platform/toolkit.h"

namespace platform {
namespace {

std::mutex g_lock;
bool g_requested = false;
int g_exitCode = 0;

}  // namespace

void PostQuitRequest(int exitCode) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_requested = true;
    // A second request before the first is taken replaces its code.
    g_exitCode = exitCode;
  }
  // Woken after g_lock is released, so a loop that looks at once need not wait for it.
  if (Toolkit* toolkit = ActiveToolkit()) toolkit->Wake();
}

bool TakeQuitRequest(int& exitCode) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_requested) return false;
  g_requested = false;
  exitCode = g_exitCode;
  return true;
}

bool QuitRequested() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_requested;
}

}  // namespace platform
