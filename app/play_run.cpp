/*
 * Settles the game's folder, has the launcher in it judged, starts it and turns the result into an
 * exit status. Each step guards the next: without a folder no launcher path is built, and a
 * refused launcher never reaches StartProgram.
 */
#include "app/play_run.h"

#include "app/exit_status.h"
#include "app/names.h"
#include "install/install_dir_record.h"
#include "install/install_outcome.h"
#include "platform/current_directory.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/program_runner.h"
#include "platform/registry_store.h"
#include "platform/translation.h"
#include "ui/downloaded_program.h"
#include "ui/program_start_message.h"

namespace {

constexpr char kNoGame[] = N_("没有找到已安装的游戏");

// LauncherOutcome interprets the start; whatever is neither installed nor lacking a runner counts
// as a plain failure.
int ExitStatusOf(const platform::ProgramStart& start) {
  switch (LauncherOutcome(start)) {
    case InstallOutcome::kInstalled:
      return kExitSuccess;
    case InstallOutcome::kNoWindowsRunner:
      return kExitNoWindowsRunner;
    default:
      return kExitFailure;
  }
}

}  // namespace

int RunPlay(const Settings& settings, const std::string& folder) {
  // A folder from the command line is made absolute and normalised, while a recorded one is used
  // as stored.
  const std::string game = folder.empty() ? RecordedInstallDir(settings.registryDir)
                                          : platform::NormalisedPath(platform::AbsolutePath(folder));
  if (game.empty()) {
    platform::ShowMessage(
        platform::Translated(kNoGame),
        platform::Translated("no install directory is recorded in %s; install the game first",
                             platform::RegistryValueLocation(settings.registryDir, kInstallHive, kInstallKey,
                                                             kInstallDirValue)));
    return kExitFailure;
  }
  const std::string launcher = game + platform::kPathSeparator + g_launcherName;
  // The folder may have changed since the installation: the launcher is
  // judged again each time, right before it runs.
  if (!AcceptDownloadedProgram(launcher, settings)) return kExitSignatureRefused;
  // Holds the folder being played, which with --play FOLDER may differ from the recorded one.
  const platform::WindowsRecord record{kInstallKey, kInstallDirValue, game};
  const platform::ProgramStart start = platform::StartProgram(ProgramRunnerOf(settings), launcher, game, &record);
  SayProgramStart(start, launcher);
  return ExitStatusOf(start);
}
