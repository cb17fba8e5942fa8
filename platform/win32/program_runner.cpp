#include "platform/program_runner.h"

#include "platform/open_detached.h"

namespace platform {

bool SystemRunsWindowsPrograms() { return true; }

// Windows runs its own programs: the shell opens the program (or the open
// command, when one is set), and the registry record is already where the
// game's programs read it.
ProgramStart StartProgram(const ProgramRunner& runner, const std::string& program, const std::string& workDir,
                          const WindowsRecord* /*record*/) {
  ProgramStart start;
  start.runner = runner.openCommand;
  if (OpenDetached(runner.openCommand, program, workDir)) {
    start.result = ProgramStartResult::kStarted;
  } else {
    start.detail = "it could not be started: " + program;
  }
  return start;
}

}  // namespace platform
