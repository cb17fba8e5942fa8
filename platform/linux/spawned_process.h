// Starting other programs from the Linux back end: detached (the open command,
// a game's launcher) or waited for with a time limit (wine's own tools).
#pragma once

#include <string>
#include <vector>

namespace platform {

// `arguments` (the program first, found on PATH when it holds no '/') in
// `workDir` (empty: the current one), with this process's environment
// changed by `environment` ("NAME=VALUE" each, replacing a variable of that
// name). No shell sees an argument. The program lives on its own: its own
// session, every signal at its default, none of our descriptors past the
// standard three. Not waited for; its exit is collected in the background.
// False when it could not be started. Any thread.
bool SpawnDetached(const std::vector<std::string>& arguments, const std::string& workDir,
                   const std::vector<std::string>& environment);

struct ProcessResult {
  bool started = false;
  bool timedOut = false;  // killed at the limit
  int exitStatus = -1;    // -1 when a signal ended it
  std::string errorTail;  // the last lines it wrote on standard error
};

// Runs `arguments` as SpawnDetached does, with its standard output thrown
// away, and waits at most `seconds` for its end, killing it past that. Any
// thread; it blocks, so never the UI thread.
ProcessResult RunAndWait(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         double seconds);

}  // namespace platform
