// What follows a finished download: the installer is offered with Run, the
// archive is unpacked, and after unpacking the installation is completed.
#include <cstdio>
#include <string>

#include "app/names.h"
#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/extract_thread.h"
#include "install/install_dir_record.h"
#include "install/install_outcome.h"
#include "install/launcher_shortcut.h"
#include "install/play_command.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/quit_request.h"
#include "platform/thread_check.h"
#include "platform/translation.h"
#include "platform/worker_thread.h"
#include "ui/downloaded_program.h"
#include "ui/extract_failure_message.h"
#include "ui/main_dialog.h"
#include "ui/program_start_message.h"
#include "ui/task_callbacks.h"
#include "ui/window_calls.h"

namespace {

constexpr char kDownloaded[] = N_("下载完成");
constexpr char kDownloadedUnpacking[] = N_("下载完成 开始解压");

void OfferInstaller(DEZIvuravoruzOvi& dialog) {
  dialog.SetStatusText(platform::Translated(kDownloaded), false);
  dialog.m_progress = 1.0f;
  dialog.m_progressBar.m_fraction = 1.0f;
  dialog.ShowLargeButtons(false, false, true);
  dialog.EnableDirectoryChoice(true);
  SetInstallOutcome(InstallOutcome::kInstallerReady);
}

void UnpackArchive(DEZIvuravoruzOvi& dialog) {
  dialog.SetStatusText(platform::Translated(kDownloadedUnpacking), false);
  dialog.m_progress = 0.0f;
  dialog.m_progressBar.m_fraction = 0.0f;
  dialog.m_progressBar.control()->Invalidate(true);
  // Run shown but disabled: it holds the place until the program ends.
  dialog.ShowLargeButtons(false, false, true);
  dialog.m_btnRun.control()->Enable(false);
  // Set while the download worker still holds its own marker, so Start never
  // finds both clear in between.
  g_extractThread = true;
  if (!platform::StartWorkerThread(&ExtractThreadProc)) g_extractThread = false;
}

// The archive was installed as it downloaded: completion follows at once,
// as it would after unpacking. The player waits for no tick.
void CompleteInstalledArchive(DEZIvuravoruzOvi& dialog, const DownloadTask::InstallWhileDownloading& installed) {
  dialog.ShowLargeButtons(false, false, true);
  dialog.m_btnRun.control()->Enable(false);
  dialog.m_extractSucceeded = installed.succeeded;
  dialog.m_extractFailure = installed.failure;
  dialog.m_phase = kPhaseExtracted;
  dialog.CompleteInstallation();
}

}  // namespace

void OnDownloadFinished() {
  const DownloadTask& task = DownloadTask::Instance();
  const std::string fileName = task.fileName;
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) {
    SetInstallOutcome(InstallOutcome::kNeitherRunNorUnpacked);
    return;
  }
  // Case matters: Exe or Zip take neither path.
  const std::string extension = fileName.substr(dot + 1);
  WithMainDialog([&extension, &task](DEZIvuravoruzOvi& dialog) {
    if (extension == "exe" || extension == "EXE") {
      OfferInstaller(dialog);
    } else if (task.installed.done) {
      CompleteInstalledArchive(dialog, task.installed);
    } else if (task.IsArchive()) {
      UnpackArchive(dialog);
    } else {
      SetInstallOutcome(InstallOutcome::kNeitherRunNorUnpacked);
    }
    dialog.window()->Update();
  });
}

void DEZIvuravoruzOvi::CompleteInstallation() {
  platform::ExpectUiThread(__func__);
  // Ticks do not overlap, so the rest runs once.
  if (m_phase != kPhaseExtracted) return;
  m_phase = kPhaseCompleting;

  SetStatusText(std::string(), true);
  m_progressBar.m_fraction = 1.0f;
  m_progressBar.control()->Invalidate(true);

  if (m_extractSucceeded) {
    platform::RemoveFile(DownloadTask::Instance().FinalFilePath());
    // Judged before anything points at it: a record or a shortcut would
    // start a refused launcher with one click. The unpacked files stay.
    // The launcher is read on a worker, so the window keeps ticking.
    const std::string launcher = m_dirText + platform::kPathSeparator + g_launcherName;
    CheckDownloadedProgram(launcher, m_settings, [launcher](DEZIvuravoruzOvi& dialog, bool accepted) {
      if (!accepted) {
        dialog.EndProgram();
        return;
      }
      // Recorded and linked before the start, so that the shortcut works
      // once wine is there, even when nothing here runs the launcher yet.
      dialog.WriteInstallDir();
      dialog.CreateDesktopShortcut();
      dialog.LaunchAcceptedProgram(launcher, true);
    });
    return;
  }

  // A partly unpacked game is no installation: nothing is recorded, linked
  // or started. The archive stays for the next Start to unpack again,
  // unless it is what failed.
  if (m_extractFailure.kind == ExtractFailure::Kind::kDamaged) {
    platform::RemoveFile(DownloadTask::Instance().FinalFilePath());
  }
  SetInstallOutcome(InstallOutcome::kExtractionFailed);
  platform::ShowMessage(ExtractFailureMessage(m_extractFailure));
  EndProgram();
}

void DEZIvuravoruzOvi::WriteInstallDir() {
  std::string error;
  if (!RecordInstallDir(m_settings.registryDir, m_dirText, error)) SayNotRecorded(error);
}

void DEZIvuravoruzOvi::CreateDesktopShortcut() {
  CreateLauncherShortcut(m_dirText, g_launcherName, PlayCommand(m_dirText, g_launcherName, m_settings.openCommand));
}
