// Starting a program the downloader fetched: the installer (Run) and the
// game's launcher (completion).
#include "ui/downloaded_program.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "install/code_trust.h"
#include "install/install_dir_record.h"
#include "install/install_outcome.h"
#include "platform/message_box.h"
#include "platform/program_runner.h"
#include "platform/quit_request.h"
#include "platform/thread_check.h"
#include "platform/translation.h"
#include "platform/worker_thread.h"
#include "ui/main_dialog.h"
#include "ui/program_start_message.h"
#include "ui/window_calls.h"

namespace {

constexpr char kSignatureRefused[] = N_("文件签名无效，已阻止运行");
constexpr char kStartingGame[] = N_("安装完成，正在启动游戏…");
// Long enough to read that the game starts before the window goes.
constexpr std::chrono::milliseconds kStartingShown{1000};

// Checks and starts on their workers.
std::atomic<int> g_checksRunning{0};

// UI thread.
void SayRefused(const std::string& reason) {
  // Marked before the box: the terminal mode ends on it, and a refusal is
  // said, or the player would never learn why nothing started.
  SetInstallOutcome(InstallOutcome::kSignatureRefused);
  platform::ShowMessage(platform::Translated(kSignatureRefused), reason);
}

}  // namespace

bool AcceptDownloadedProgram(const std::string& program, const Settings& settings) {
  platform::ExpectUiThread(__func__);
  const platform::SignatureCheck check =
      CheckProgramSignature(program, settings.trustedCerts, settings.timestampCerts);
  if (check == platform::SignatureCheck::kValid) return true;
  SayRefused(SignatureRefusalReason(program, check, settings.trustedCerts));
  return false;
}

void CheckDownloadedProgram(const std::string& program, const Settings& settings,
                            std::function<void(DEZIvuravoruzOvi&, bool accepted)> then) {
  platform::ExpectUiThread(__func__);
  ++g_checksRunning;
  // Copies only: the worker may outlive the window and its settings.
  auto check = [program, trustedCerts = settings.trustedCerts, timestampCerts = settings.timestampCerts,
                then = std::move(then)] {
    const platform::SignatureCheck verdict = CheckProgramSignature(program, trustedCerts, timestampCerts);
    const bool trusted = verdict == platform::SignatureCheck::kValid;
    const std::string reason = trusted ? std::string() : SignatureRefusalReason(program, verdict, trustedCerts);
    WithMainDialog([trusted, &reason, &then](DEZIvuravoruzOvi& dialog) {
      // Closed while the file was read: the player no longer waits for it.
      if (platform::QuitRequested()) return;
      if (!trusted) SayRefused(reason);
      then(dialog, trusted);
    });
    --g_checksRunning;
  };
  // Without a thread the window waits, as it would have for the file anyway.
  if (!platform::StartWorkerThread(check)) check();
}

bool DownloadedProgramCheckRunning() { return g_checksRunning.load() != 0; }

void DEZIvuravoruzOvi::OpenDownloadedProgram(const std::string& program) {
  platform::ExpectUiThread(__func__);
  // Downloaded code runs only with a signature we trust.
  CheckDownloadedProgram(program, m_settings, [program](DEZIvuravoruzOvi& dialog, bool accepted) {
    if (accepted) {
      dialog.LaunchAcceptedProgram(program, false);
      return;
    }
    // The program ends whether the installer was started or refused.
    dialog.EndProgram();
  });
}

void DEZIvuravoruzOvi::LaunchAcceptedProgram(const std::string& program, bool launcher) {
  platform::ExpectUiThread(__func__);
  if (launcher) SetStatusText(platform::Translated(kStartingGame), true);
  ++g_checksRunning;
  // Copies only: the worker may outlive the window and its settings.
  auto start = [program, launcher, runner = ProgramRunnerOf(m_settings), folder = m_dirText] {
    const auto shown = std::chrono::steady_clock::now();
    const platform::WindowsRecord record{kInstallKey, kInstallDirValue, folder};
    const platform::ProgramStart started =
        platform::StartProgram(runner, program, folder, launcher ? &record : nullptr);
    if (launcher) {
      SetLauncherRunner(started.result == platform::ProgramStartResult::kStarted ? started.runner : std::string());
      SetInstallOutcome(LauncherOutcome(started));
      if (started.result == platform::ProgramStartResult::kStarted) std::this_thread::sleep_until(shown + kStartingShown);
    }
    WithMainDialog([&started, &program](DEZIvuravoruzOvi& dialog) {
      SayProgramStart(started, program);
      dialog.EndProgram();
    });
    --g_checksRunning;
  };
  if (!platform::StartWorkerThread(start)) start();
}
