#include "app/headless_run.h"

#include <cstdio>

#include "app/application.h"
#include "app/exit_status.h"
#include "app/names.h"
#include "app/status_line.h"
#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/install_outcome.h"
#include "platform/files.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/headless/headless_window.h"
#include "platform/interrupt_request.h"
#include "platform/message_box.h"
#include "platform/quit_request.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"
#include "platform/translation.h"
#include "ui/downloaded_program.h"
#include "ui/main_dialog.h"
#include "ui/resource_ids.h"

namespace {

constexpr char kProgram[] = "orvane-downloader";

void SayOnStandardError(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
  std::fflush(stderr);
}

// Watches the window from its own loop, one turn at a time.
class HeadlessDriver {
 public:
  HeadlessDriver(StatusLine& statusLine, const Settings& settings, std::FILE* out, std::string directory)
      : statusLine_(statusLine), settings_(settings), out_(out), directory_(std::move(directory)) {}

  void Turn() {
    if (platform::QuitRequested()) return;
    DEZIvuravoruzOvi* dialog = MainDialog();
    if (dialog == nullptr || dialog->window() == nullptr) return;
    if (platform::InterruptRequested()) {
      Interrupt(*dialog);
      return;
    }
    if (!pressed_) {
      pressed_ = true;
      dialog->GetDlgItem(IDC_DIR)->SetText(directory_);
      static_cast<platform::headless::HeadlessWindow*>(dialog->window())->Click(IDOK);
      return;
    }
    switch (GetInstallOutcome()) {
      case InstallOutcome::kInstallerReady:
        // Nobody is there to press Run: the installer stays where it is. It
        // is called ready only when Run would start it.
        statusLine_.End();
        if (!AcceptDownloadedProgram(DownloadTask::Instance().FinalFilePath(), settings_)) {
          platform::PostQuitRequest(kExitSignatureRefused);
          return;
        }
        std::fprintf(out_, "%s\n",
                     platform::Translated("installer: %s", DownloadTask::Instance().FinalFilePath()).c_str());
        std::fflush(out_);
        platform::PostQuitRequest(kExitSuccess);
        return;
      case InstallOutcome::kNeitherRunNorUnpacked:
        // The window would stay as the download left it; the terminal says
        // why nothing more happens rather than call the file unfinished.
        statusLine_.End();
        SayOnStandardError(platform::Translated(
            "downloaded %s, but only a name ending in .exe or .zip is run or unpacked, so nothing more was done",
            DownloadTask::Instance().FinalFilePath()));
        platform::PostQuitRequest(kExitFailure);
        return;
      case InstallOutcome::kInstalled:
      case InstallOutcome::kExtractionFailed:
      case InstallOutcome::kSignatureRefused:
      case InstallOutcome::kLauncherNotStarted:
      case InstallOutcome::kNoWindowsRunner:
        return;  // completion ends the run itself
      case InstallOutcome::kNone:
        break;
    }
    // Refused by Start, or the worker has ended without the whole file: the
    // window would wait for the user now.
    if (!g_downloadThread.load() && !g_extractThread.load() && dialog->m_phase == kPhaseNone) {
      statusLine_.End();
      // A refusal at Start has said why already; the task has no folder then.
      if (!DownloadTask::Instance().installDir.empty()) {
        // The window would open the web site here; the terminal names it.
        SayOnStandardError(
            platform::Translated("the download ended without the whole file; run the same command "
                                 "again to resume, or download the game from %s",
                                 settings_.siteUrl));
      }
      platform::PostQuitRequest(kExitFailure);
    }
  }

 private:
  // Ctrl-C or SIGTERM: the transfer is paused as the Pause button would, the
  // partial file and its record stay, and the run ends once the worker has
  // wound down. Unpacking cannot be paused; it is let finish.
  void Interrupt(DEZIvuravoruzOvi& dialog) {
    statusLine_.End();
    DownloadTask& task = DownloadTask::Instance();
    if (g_extractThread.load() || dialog.m_phase != kPhaseNone) {
      if (!toldUnpacking_) {
        toldUnpacking_ = true;
        SayOnStandardError(
            platform::Translated("unpacking cannot be paused and ends shortly (Ctrl-C again stops at once)"));
      }
      return;
    }
    if (g_downloadThread.load()) {
      // Still probing: the pause waits until the transfer proper runs.
      if (task.running.load() && !task.abortRequested.load()) dialog.OnBnClickedPause();
      return;
    }
    if (GetInstallOutcome() != InstallOutcome::kNone) return;
    SayOnStandardError(task.installDir.empty()
                           ? platform::Translated("stopped before the download began")
                           : platform::Translated("paused (已暂停); run the same command again to resume"));
    platform::PostQuitRequest(kExitFailure);
  }

  StatusLine& statusLine_;
  const Settings& settings_;
  std::FILE* const out_;
  const std::string directory_;
  bool pressed_ = false;
  bool toldUnpacking_ = false;
};

int ExitStatusOf(InstallOutcome outcome) {
  switch (outcome) {
    case InstallOutcome::kInstalled:
    case InstallOutcome::kInstallerReady:
      return kExitSuccess;
    case InstallOutcome::kSignatureRefused:
      return kExitSignatureRefused;
    case InstallOutcome::kNoWindowsRunner:
      return kExitNoWindowsRunner;
    case InstallOutcome::kNone:
    case InstallOutcome::kExtractionFailed:
    case InstallOutcome::kLauncherNotStarted:
    case InstallOutcome::kNeitherRunNorUnpacked:
      break;
  }
  return kExitFailure;
}

}  // namespace

int RunHeadless(platform::headless::HeadlessToolkit& toolkit, const Settings& given, const std::string& directory,
                bool verbose) {
  // A browser popping up out of a terminal run would be a surprise.
  Settings settings = given;
  settings.openSiteOnFailure = false;
  // Asked before the diversion: afterwards standard output is something else.
  const bool terminal = platform::StandardOutputIsTerminal() && !verbose;
  platform::StandardOutputDiversion diversion(verbose);
  platform::CatchInterrupts();
  StatusLine statusLine(diversion.out(), terminal);
  toolkit.SetStatusListener([&statusLine](const std::string& text) { statusLine.Show(text); });
  const platform::MessageHandler previous =
      platform::SetMessageHandler([&statusLine](const std::string& text) {
        statusLine.End();
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
      });
  HeadlessDriver driver(statusLine, settings, diversion.out(), directory);
  toolkit.SetLoopHook([&driver] { driver.Turn(); });
  {
    RAVIvedudazarEdi application(settings);
    application.InitInstance();
  }
  toolkit.SetLoopHook(nullptr);
  statusLine.End();
  toolkit.SetStatusListener(nullptr);
  platform::SetMessageHandler(previous);

  const InstallOutcome outcome = GetInstallOutcome();
  if (outcome == InstallOutcome::kInstalled || outcome == InstallOutcome::kLauncherNotStarted ||
      outcome == InstallOutcome::kNoWindowsRunner) {
    const std::string& folder = DownloadTask::Instance().installDir;
    std::fprintf(diversion.out(), "%s\n", platform::Translated("installed to %s", folder).c_str());
    // Where the game is, and whether it runs: the messages above say why not.
    const std::string launcher = folder + platform::kPathSeparator + g_launcherName;
    std::fprintf(diversion.out(), "%s\n",
                 outcome == InstallOutcome::kInstalled
                     ? platform::Translated("started %s with %s", launcher, GetLauncherRunner()).c_str()
                     : platform::Translated("not started: %s", launcher).c_str());
    std::fflush(diversion.out());
  }
  return ExitStatusOf(outcome);
}
