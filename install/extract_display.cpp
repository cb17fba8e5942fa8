#include "install/extract_display.h"

std::atomic<ExtractProgressSink> g_extractProgress{nullptr};

namespace {

// Guards the slot against a window that goes while a worker writes into it.
std::mutex g_displayLock;
std::atomic<ExtractDisplay*> g_extractDisplay{nullptr};

}  // namespace

HeldExtractDisplay::HeldExtractDisplay() : lock_(g_displayLock), display_(g_extractDisplay.load()) {}

ExtractDisplay* FindExtractDisplay() { return g_extractDisplay.load(); }

void SetExtractDisplay(ExtractDisplay* display) {
  std::lock_guard<std::mutex> lock(g_displayLock);
  g_extractDisplay.store(display);
}
