// Telling the player how starting a fetched program went, the same way from
// the window, the terminal and --play.
#pragma once

#include <string>

#include "install/install_outcome.h"
#include "platform/program_runner.h"

// Shows the message for a start that failed, or whose record could not be
// written, naming `program` and what to install when a runner is missing.
// Nothing for a clean start. UI thread (the message box).
void SayProgramStart(const platform::ProgramStart& start, const std::string& program);

// The install directory could not be recorded: `error` names where and why.
// UI thread.
void SayNotRecorded(const std::string& error);

// How the installation ended when `start` started the launcher. Any thread.
InstallOutcome LauncherOutcome(const platform::ProgramStart& start);
