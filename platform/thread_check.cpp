/*
 * Both checks ask the installed toolkit whether this is the UI thread and hand Check that answer
 * with the one wanted; a mismatch ends the process.
 */
#include "platform/thread_check.h"

#include <cstdio>
#include <cstdlib>

#include "platform/toolkit.h"

namespace platform {
namespace {

void Check(bool onUiThread, bool wanted, const char* function) {
  if (onUiThread == wanted) return;
  // With `wanted` true the mismatch means a worker thread made the call, hence "off".
  std::fprintf(stderr, "orvane: %s ran %s the UI thread\n", function, wanted ? "off" : "on");
  std::abort();
}

}  // namespace

void ExpectUiThread(const char* function) {
  const Toolkit* toolkit = ActiveToolkit();
  if (toolkit != nullptr) Check(toolkit->OnUiThread(), true, function);
}

void ExpectWorkerThread(const char* function) {
  const Toolkit* toolkit = ActiveToolkit();
  if (toolkit != nullptr) Check(toolkit->OnUiThread(), false, function);
}

}  // namespace platform
