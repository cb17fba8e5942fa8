/*
 * Builds an argument list, program first, whose form depends on whether the system runs Windows
 * programs itself.
 */
#include "install/play_command.h"

#include "platform/files.h"
#include "platform/open_command.h"
#include "platform/own_program.h"
#include "platform/program_runner.h"

std::vector<std::string> PlayCommand(const std::string& installDir, const std::string& launcherName,
                                     const std::string& openCommand) {
  if (platform::SystemRunsWindowsPrograms()) {
    return platform::OpenCommandArguments(openCommand, installDir + platform::kPathSeparator + launcherName);
  }
  const std::string self = platform::OwnProgramPath();
  // Without its own path there is no program to name: the list comes back empty.
  if (self.empty()) return {};
  return {self, "--play", installDir};
}
