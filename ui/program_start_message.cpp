/*
 * Turns the result of one program start into a message box and, separately, into an installation
 * outcome. SayProgramStart and LauncherOutcome switch over the same result values, so a new value
 * needs a case in both. For a launcher, the dialog's worker sets the outcome first, and the
 * message follows on the UI thread.
 */
#include "ui/program_start_message.h"

#include "platform/message_box.h"
#include "platform/translation.h"

namespace {

constexpr char kNotStarted[] = N_("无法启动程序");
constexpr char kNeedsWine[] = N_("运行 Windows 程序需要 Wine");
constexpr char kNeedsWine32[] = N_("运行 32 位 Windows 程序需要 32 位的 Wine");
constexpr char kNotRecorded[] = N_("无法记录安装目录");

}  // namespace

void SayProgramStart(const platform::ProgramStart& start, const std::string& program) {
  switch (start.result) {
    case platform::ProgramStartResult::kStarted:
      // The game may still find its folder: the downloader's own record and
      // the shortcut were written. Said all the same, or a launcher asking
      // for its folder would be a riddle.
      if (!start.recordError.empty()) SayNotRecorded(start.recordError);
      return;
    case platform::ProgramStartResult::kFailed:
      platform::ShowMessage(platform::Translated(kNotStarted), start.detail);
      return;
    case platform::ProgramStartResult::kNoWindowsRunner:
      platform::ShowMessage(
          platform::Translated(kNeedsWine),
          platform::Translated("%s is a Windows program, and no %s was found to run it; on Debian install wine "
                               "with: sudo apt install wine",
                               program, start.runner));
      return;
    // Here start.runner names a runner that was found but cannot run 32-bit programs; in the case
    // above it names the one that was missing.
    case platform::ProgramStartResult::kNo32BitRunner:
      platform::ShowMessage(
          platform::Translated(kNeedsWine32),
          platform::Translated("%s is a 32-bit Windows program, and %s runs only 64-bit ones; on Debian add "
                               "32-bit wine with: sudo dpkg --add-architecture i386 && sudo apt update && "
                               "sudo apt install wine32:i386",
                               program, start.runner));
      return;
  }
}

void SayNotRecorded(const std::string& error) { platform::ShowMessage(platform::Translated(kNotRecorded), error); }

// Ignores recordError: a launcher that started counts as kInstalled even when SayProgramStart
// reports that the directory was not recorded.
InstallOutcome LauncherOutcome(const platform::ProgramStart& start) {
  switch (start.result) {
    case platform::ProgramStartResult::kStarted:
      return InstallOutcome::kInstalled;
    case platform::ProgramStartResult::kNoWindowsRunner:
    case platform::ProgramStartResult::kNo32BitRunner:
      return InstallOutcome::kNoWindowsRunner;
    // Leaves the switch for the final return, which also catches a value without a case.
    case platform::ProgramStartResult::kFailed:
      break;
  }
  return InstallOutcome::kLauncherNotStarted;
}
