#include "install/extract_thread.h"

#include <cstdint>
#include <string>

#include "download/chosen_directory.h"
#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "platform/thread_check.h"

void ExtractThreadProc() {
  platform::ExpectWorkerThread(__func__);
  {
    HeldExtractDisplay display;
    if (display.get() == nullptr) {
      // No window is left to finish the installation, but Start must not stay
      // refused for a thread that has ended.
      g_extractThread = false;
      return;
    }
    display.get()->m_extractSucceeded = false;
    display.get()->m_extractFailure = ExtractFailure();
    display.get()->m_extract.ClearWritten();
  }
  const DownloadTask& task = DownloadTask::Instance();
  const std::string archivePath = task.FinalFilePath();
  // Read without the display held: the window must not wait on the disk.
  const std::uint64_t total = GetUncompressedTotal(archivePath.c_str());
  {
    HeldExtractDisplay display;
    if (display.get() != nullptr) {
      display.get()->m_extract.SetTotal(total);
      display.get()->m_phase = kPhaseExtracting;
    }
  }
  g_extractProgress = &OnExtractProgress;
  ExtractFailure failure;
  bool succeeded = false;
  // A small archive can declare more than the disk holds: refused before a
  // byte is written, rather than after filling the disk.
  if (static_cast<double>(total) > FreeSpaceFor(task.installDir)) {
    failure.Record(ExtractFailure::Kind::kNoSpace);
  } else {
    // The pass has printed what went wrong; completion decides what a failure means.
    succeeded = ZO_UncompressFile(archivePath.c_str(), &failure);
  }
  {
    // The window may have been closed during the pass: look it up again.
    HeldExtractDisplay still;
    if (still.get() != nullptr) {
      still.get()->m_extractSucceeded = succeeded;
      still.get()->m_extractFailure = failure;
      still.get()->m_phase = kPhaseExtracted;
    }
  }
  g_extractThread = false;
}

void OnExtractProgress(const char* outputPath, int bytes) {
  HeldExtractDisplay display;
  if (display.get() != nullptr) display.get()->m_extract.Add(outputPath, bytes);
}
