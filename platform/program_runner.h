// Starting the programs the downloader fetched (the game's launcher, an
// installer) the way the system runs them: on Windows by the shell; on Linux
// a Windows program with wine, in a prefix of the game's own, anything else
// with the open command.
#pragma once

#include <string>

namespace platform {

struct ProgramRunner {
  // A program and fixed arguments (platform/open_command.h) that opens what
  // is no Windows program; on Windows empty: the shell's own handler.
  std::string openCommand;
  // Linux: the program that runs Windows programs, a path or a name found on
  // PATH; empty: "wine".
  std::string wine;
  // Linux: the wine prefix the game's programs run in, made on first use.
  std::string winePrefix;
};

enum class ProgramStartResult {
  kStarted,
  kFailed,           // it could not be started; `detail` says why
  kNoWindowsRunner,  // a Windows program, and no wine to run it
  kNo32BitRunner,    // a 32-bit Windows program, and the wine found runs only 64-bit ones
};

// A value Windows programs look up before they start: a folder, written as
// the string `name` of the key `key` (parts separated by '\') under
// HKEY_LOCAL_MACHINE, in the 32-bit view.
struct WindowsRecord {
  std::string key;
  std::string name;
  std::string folder;
};

struct ProgramStart {
  ProgramStartResult result = ProgramStartResult::kFailed;
  std::string runner;       // what started it (or would have): the wine found, the open command
  std::string detail;       // why it was not started
  std::string recordError;  // why `record` could not be written; empty when it was, or when none was asked
};

// Whether the system itself runs Windows programs (Windows does; Linux runs
// them with wine, through this program). Any thread.
bool SystemRunsWindowsPrograms();

// Starts `program` in `workDir` without waiting for it. On Linux a Windows
// program runs with wine in the runner's prefix, made first when missing
// (that takes a while the first time), and `record`, when given, is written
// into that prefix's registry first, the folder as Windows programs name it
// (Z:\...); a record that cannot be written is reported and the program is
// started all the same. On Windows the system's registry is the downloader's
// own store, written before this: `record` is not written again. Blocks on
// wine's tools: a worker thread, never the UI thread.
ProgramStart StartProgram(const ProgramRunner& runner, const std::string& program, const std::string& workDir,
                          const WindowsRecord* record);

}  // namespace platform
