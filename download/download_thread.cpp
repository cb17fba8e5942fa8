#include "download/download_thread.h"

#include "download/download_task.h"
#include "download/task_slots.h"

void DownloadThreadProc() {
  // Refusals and failures have been shown by Run itself.
  DownloadTask::Instance().Run();
  g_downloadThread = false;
}
