#include "install/extract_thread.h"

#include <cstdint>
#include <string>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "platform/files.h"

void ExtractThreadProc() {
  ExtractDisplay* display = FindExtractDisplay();
  if (display == nullptr) {
    // No window is left to finish the installation, but Start must not stay
    // refused for a thread that has ended.
    g_extractThread = false;
    return;
  }
  const std::string archivePath =
      display->ExtractDirectory() + platform::kPathSeparator + DownloadTask::Instance().fileName;
  display->m_extractSucceeded = false;
  {
    std::lock_guard<std::mutex> lock(g_extractLock);
    display->m_extractName.clear();
    display->m_extractBytes = 0;
  }
  const std::uint64_t total = GetUncompressedTotal(archivePath.c_str());
  {
    std::lock_guard<std::mutex> lock(g_extractLock);
    display->m_extractTotal = total;
  }
  display->m_phase = kPhaseExtracting;
  g_extractProgress = &OnExtractProgress;
  // The pass has printed what went wrong; completion decides what a failure means.
  const bool succeeded = ZO_UncompressFile(archivePath.c_str());
  {
    // The window may have been closed during the pass: look it up again.
    std::lock_guard<std::mutex> lock(g_extractLock);
    if (ExtractDisplay* still = FindExtractDisplay()) {
      still->m_extractSucceeded = succeeded;
      still->m_phase = kPhaseExtracted;
    }
  }
  g_extractThread = false;
}

void OnExtractProgress(const char* outputPath, int bytes) {
  std::lock_guard<std::mutex> lock(g_extractLock);
  ExtractDisplay* display = FindExtractDisplay();
  if (display == nullptr) return;
  display->m_extractName = outputPath;
  display->m_extractBytes += static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes));
}
