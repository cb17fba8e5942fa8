// How the extraction worker reaches the window that shows its progress, and
// the values the two share.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Installation phase of the window.
constexpr int kPhaseNone = 0;
constexpr int kPhaseExtracting = 1;
constexpr int kPhaseExtracted = 2;       // extraction over, completion due
constexpr int kPhaseCompleting = 3;

// The part of the main window that extraction writes to. The window derives
// from it; its timer reads the counters under g_extractLock.
class ExtractDisplay {
 public:
  // The install directory without a trailing separator: the archive lies in it.
  virtual std::string ExtractDirectory() const = 0;

  // Guarded by g_extractLock. Written only by the extraction worker.
  std::string m_extractName;         // output path of the entry being written
  std::uint64_t m_extractBytes = 0;  // uncompressed bytes written so far
  std::uint64_t m_extractTotal = 0;  // uncompressed bytes of the whole archive

  std::atomic<int> m_phase{kPhaseNone};
  // Whether the last pass wrote every entry; set before m_phase becomes
  // kPhaseExtracted. Completion does not install from a failed pass.
  std::atomic<bool> m_extractSucceeded{false};

 protected:
  ExtractDisplay() = default;
  ~ExtractDisplay() = default;
};

// Guards the display's name and counters. Held only for a copy or an update,
// never across a call into minizip or the file system.
extern std::mutex g_extractLock;

// Where extraction reports each written block and each entry's end: the
// entry's output path and the byte count (0 at the end of an entry). Null
// until ExtractThreadProc sets it; called on the extraction worker.
using ExtractProgressSink = void (*)(const char* outputPath, int bytes);
extern std::atomic<ExtractProgressSink> g_extractProgress;

// The main window while it is one, null before and after. Any thread.
ExtractDisplay* FindExtractDisplay();
// The window registers itself (UI thread) and clears the slot before it goes.
// Takes g_extractLock: never call it while holding that lock.
void SetExtractDisplay(ExtractDisplay* display);
