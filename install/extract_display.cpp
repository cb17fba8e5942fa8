#include "install/extract_display.h"

std::mutex g_extractLock;
std::atomic<ExtractProgressSink> g_extractProgress{nullptr};

namespace {
std::atomic<ExtractDisplay*> g_extractDisplay{nullptr};
}  // namespace

ExtractDisplay* FindExtractDisplay() { return g_extractDisplay.load(); }

// Under the lock, so that the extraction worker, which looks the window up
// under the same lock before each use, never writes into a window that has
// gone in between.
void SetExtractDisplay(ExtractDisplay* display) {
  std::lock_guard<std::mutex> lock(g_extractLock);
  g_extractDisplay.store(display);
}
