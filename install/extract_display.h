// How the extraction worker reaches the window that shows its progress, and
// the values the two share.
#pragma once

#include <atomic>
#include <mutex>

#include "install/extract_counters.h"
#include "install/extract_failure.h"

// Installation phase of the window.
constexpr int kPhaseNone = 0;
constexpr int kPhaseExtracting = 1;
constexpr int kPhaseExtracted = 2;       // extraction over, completion due
constexpr int kPhaseCompleting = 3;

// The part of the main window that extraction writes to. The window derives
// from it. The extraction worker writes only while it holds the display (see
// HeldExtractDisplay); the UI thread reads.
class ExtractDisplay {
 public:
  // Written by the extraction worker, read by the window's tick.
  ExtractCounters m_extract;

  // Set by the extraction worker, read and moved on by the UI thread's tick.
  std::atomic<int> m_phase{kPhaseNone};
  // Whether the last pass wrote every entry; set before m_phase becomes
  // kPhaseExtracted. Completion does not install from a failed pass.
  std::atomic<bool> m_extractSucceeded{false};
  // Why it did not, written with m_extractSucceeded and read only once
  // m_phase says the pass is over.
  ExtractFailure m_extractFailure;

 protected:
  ExtractDisplay() = default;
  ~ExtractDisplay() = default;
};

// Where extraction reports each written block and each entry's end: the
// entry's output path and the byte count (0 at the end of an entry). Null
// until ExtractThreadProc sets it; called on the extraction worker.
using ExtractProgressSink = void (*)(const char* outputPath, int bytes);
extern std::atomic<ExtractProgressSink> g_extractProgress;

// The registered display, held: while this object lives the window cannot
// unregister, and so cannot go. Held only for an update, never across a call
// into minizip or the file system. Extraction worker.
class HeldExtractDisplay {
 public:
  HeldExtractDisplay();
  HeldExtractDisplay(const HeldExtractDisplay&) = delete;
  HeldExtractDisplay& operator=(const HeldExtractDisplay&) = delete;
  // Null when no window is registered.
  ExtractDisplay* get() const { return display_; }

 private:
  std::unique_lock<std::mutex> lock_;
  ExtractDisplay* display_;
};

// The main window while it is one, null before and after. Any thread.
ExtractDisplay* FindExtractDisplay();
// The window registers itself (UI thread) and clears the slot before it goes;
// this waits while a worker holds the display.
void SetExtractDisplay(ExtractDisplay* display);
