/*
 * Starts a program by one of two routes, chosen by what its file turns out to be. Anything that
 * isn't a Windows program goes to the open command; a Windows program goes to Wine once a runner
 * is found, its support for 32-bit programs is checked where needed, and the prefix is prepared.
 * Each failure returns early with the runner that was tried.
 */
#include "platform/program_runner.h"

#include "platform/linux/spawned_process.h"
#include "platform/linux/wine.h"
#include "platform/open_command.h"
#include "platform/windows_program.h"

namespace platform {

bool SystemRunsWindowsPrograms() { return false; }

ProgramStart StartProgram(const ProgramRunner& runner, const std::string& program, const std::string& workDir,
                          const WindowsRecord* record) {
  ProgramStart start;
  const WindowsProgram kind = ReadWindowsProgram(program);
  if (kind == WindowsProgram::kNone) {
    // A native program or a script: the desktop's handler knows what to do.
    start.runner = runner.openCommand;
    if (SpawnDetached(OpenCommandArguments(runner.openCommand, program), workDir, {})) {
      start.result = ProgramStartResult::kStarted;
    } else {
      start.detail = "the open command \"" + runner.openCommand + "\" could not be started for " + program;
    }
    return start;
  }

  start.runner = FindWine(runner.wine);
  if (start.runner.empty()) {
    start.result = ProgramStartResult::kNoWindowsRunner;
    // Names what was looked for, so the caller has something to report.
    start.runner = runner.wine.empty() ? "wine" : runner.wine;
    return start;
  }
  if (kind == WindowsProgram::k32Bit && !WineRuns32Bit(start.runner)) {
    start.result = ProgramStartResult::kNo32BitRunner;
    return start;
  }
  // Comes before the record and the start, which both use this prefix; on failure `detail` is
  // passed in for the reason.
  if (!PrepareWinePrefix(start.runner, runner.winePrefix, start.detail)) return start;
  // A record that can't be written doesn't stop the start; its error is kept apart in
  // `recordError`.
  if (record != nullptr) {
    SetWineMachineString(start.runner, runner.winePrefix, record->key, record->name, WindowsPathOf(record->folder),
                         start.recordError);
  }
  if (SpawnDetached({start.runner, program}, workDir, WineEnvironment(runner.winePrefix))) {
    start.result = ProgramStartResult::kStarted;
  } else {
    start.detail = start.runner + " could not be started for " + program;
  }
  return start;
}

}  // namespace platform
