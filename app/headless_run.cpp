#include "app/headless_run.h"

#include <cstdio>

#include "app/application.h"
#include "app/exit_status.h"
#include "app/status_line.h"
#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/install_outcome.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/headless/headless_window.h"
#include "platform/message_box.h"
#include "platform/quit_request.h"
#include "platform/terminal.h"
#include "ui/downloaded_program.h"
#include "ui/main_dialog.h"
#include "ui/resource_ids.h"

namespace {

// Watches the window from its own loop, one turn at a time.
class HeadlessDriver {
 public:
  HeadlessDriver(StatusLine& statusLine, const Settings& settings, std::string directory)
      : statusLine_(statusLine), settings_(settings), directory_(std::move(directory)) {}

  void Turn() {
    if (platform::QuitRequested()) return;
    DEZIvuravoruzOvi* dialog = MainDialog();
    if (dialog == nullptr || dialog->window() == nullptr) return;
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
        std::printf("installer: %s\n", DownloadTask::Instance().FinalFilePath().c_str());
        std::fflush(stdout);
        platform::PostQuitRequest(kExitSuccess);
        return;
      case InstallOutcome::kInstalled:
      case InstallOutcome::kExtractionFailed:
      case InstallOutcome::kSignatureRefused:
        return;  // completion ends the run itself
      case InstallOutcome::kNone:
        break;
    }
    // Refused by Start, or the worker has ended without the whole file: the
    // window would wait for the user now.
    if (!g_downloadThread.load() && !g_extractThread.load() && dialog->m_phase == kPhaseNone) {
      statusLine_.End();
      std::fprintf(stderr, "orvane-downloader: the download ended without the whole file\n");
      platform::PostQuitRequest(kExitFailure);
    }
  }

 private:
  StatusLine& statusLine_;
  const Settings& settings_;
  const std::string directory_;
  bool pressed_ = false;
};

}  // namespace

int RunHeadless(platform::headless::HeadlessToolkit& toolkit, const Settings& settings,
                const std::string& directory) {
  StatusLine statusLine(stdout, platform::StandardOutputIsTerminal());
  toolkit.SetStatusListener([&statusLine](const std::string& text) { statusLine.Show(text); });
  const platform::MessageHandler previous =
      platform::SetMessageHandler([&statusLine](const std::string& text) {
        statusLine.End();
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
      });
  HeadlessDriver driver(statusLine, settings, directory);
  toolkit.SetLoopHook([&driver] { driver.Turn(); });
  {
    RAVIvedudazarEdi application(settings);
    application.InitInstance();
  }
  toolkit.SetLoopHook(nullptr);
  statusLine.End();
  toolkit.SetStatusListener(nullptr);
  platform::SetMessageHandler(previous);

  switch (GetInstallOutcome()) {
    case InstallOutcome::kInstalled:
    case InstallOutcome::kInstallerReady:
      return kExitSuccess;
    case InstallOutcome::kSignatureRefused:
      return kExitSignatureRefused;
    case InstallOutcome::kNone:
    case InstallOutcome::kExtractionFailed:
      break;
  }
  return kExitFailure;
}
