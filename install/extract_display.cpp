#include "install/extract_display.h"

std::mutex g_extractLock;
std::atomic<ExtractProgressSink> g_extractProgress{nullptr};

namespace {
std::atomic<ExtractDisplay*> g_extractDisplay{nullptr};
}  // namespace

ExtractDisplay* FindExtractDisplay() { return g_extractDisplay.load(); }

void SetExtractDisplay(ExtractDisplay* display) { g_extractDisplay.store(display); }
