// Start and Pause of the download.
#include <cstddef>
#include <string>

#include "app/names.h"
#include "download/chosen_directory.h"
#include "download/download_task.h"
#include "download/download_thread.h"
#include "download/task_slots.h"
#include "install/install_dir_record.h"
#include "platform/current_directory.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "platform/thread_check.h"
#include "platform/translation.h"
#include "platform/worker_thread.h"
#include "ui/main_dialog.h"
#include "ui/text_limits.h"

namespace {

constexpr char kAlreadyRunning[] = N_("程序正在运行中");
constexpr char kInvalidDirectory[] = N_("请选择有效的安装目录");

}  // namespace

void DEZIvuravoruzOvi::OnBnClickedStart() {
  platform::ExpectUiThread(__func__);
  if (g_downloadThread.load() || g_extractThread.load()) {
    platform::ShowMessage(platform::Translated(kAlreadyRunning));
    return;
  }
  // Rebuilt from the field on every Start, so the game folder is appended once.
  // The cut is the field's; a relative text is then taken from the current
  // directory, because the install record and the shortcut are read from
  // anywhere, and written plainly (a trailing separator or a "./" would stay
  // in both).
  m_dirText = platform::NormalisedPath(
      platform::AbsolutePath(platform::Utf8Prefix(m_editDir->GetText(), kMaxPathCharacters - 1)));
  const std::string refused = RefuseChosenDirectory(m_dirText);
  if (!refused.empty()) {
    platform::ShowMessage(platform::Translated(kInvalidDirectory), refused);
    return;
  }
  const double diskFree = FreeSpaceFor(m_dirText);

  // The root's own separator is not doubled.
  const std::string gameFolder =
      (m_dirText.back() == platform::kPathSeparator ? m_dirText : m_dirText + platform::kPathSeparator) +
      g_gameFolderName;
  const std::string refusedFolder = RefuseGameFolder(gameFolder);
  if (!refusedFolder.empty()) {
    platform::ShowMessage(platform::Translated(kInvalidDirectory), refusedFolder);
    return;
  }
  // The next start of the program offers this folder again, so that a
  // download in progress is found where it was left. Only a convenience: a
  // store that cannot be written changes nothing here.
  RecordChosenDirectory(m_settings.registryDir, m_dirText);
  m_dirText = gameFolder;

  DownloadTask& task = DownloadTask::Instance();
  task.installDir = m_dirText;
  task.diskFree = diskFree;
  // Set before the thread exists: a worker that ends at once clears it after.
  g_downloadThread = true;
  if (!platform::StartWorkerThread(&DownloadThreadProc)) g_downloadThread = false;
}

void DEZIvuravoruzOvi::OnBnClickedPause() {
  platform::ExpectUiThread(__func__);
  if (!g_downloadThread.load()) return;
  DownloadTask& task = DownloadTask::Instance();
  // Before the transfer proper (size probe, disk check) and after its
  // wind-down there is nothing to stop.
  if (!task.running.load()) return;
  task.abortRequested = true;
  // The stopped look at once; the worker calls it again once it has wound down.
  if (task.onStopped != nullptr) task.onStopped();
}
