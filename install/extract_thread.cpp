#include "install/extract_thread.h"

#include <cstdint>
#include <string>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "platform/thread_check.h"

void ExtractThreadProc() {
  platform::ExpectWorkerThread(__func__);
  ExtractDisplay* display = FindExtractDisplay();
  if (display == nullptr) {
    // No window is left to finish the installation, but Start must not stay
    // refused for a thread that has ended.
    g_extractThread = false;
    return;
  }
  const std::string archivePath = DownloadTask::Instance().FinalFilePath();
  display->m_extractSucceeded = false;
  display->m_extract.ClearWritten();
  display->m_extract.SetTotal(GetUncompressedTotal(archivePath.c_str()));
  display->m_phase = kPhaseExtracting;
  g_extractProgress = &OnExtractProgress;
  // The pass has printed what went wrong; completion decides what a failure means.
  const bool succeeded = ZO_UncompressFile(archivePath.c_str());
  {
    // The window may have been closed during the pass: look it up again.
    HeldExtractDisplay still;
    if (still.get() != nullptr) {
      still.get()->m_extractSucceeded = succeeded;
      still.get()->m_phase = kPhaseExtracted;
    }
  }
  g_extractThread = false;
}

void OnExtractProgress(const char* outputPath, int bytes) {
  HeldExtractDisplay display;
  if (display.get() != nullptr) display.get()->m_extract.Add(outputPath, bytes);
}
