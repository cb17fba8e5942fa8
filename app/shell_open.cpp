/*
 * Passes the configured open command to the detached starter, returning its result.
 */
#include "app/shell_open.h"

#include "app/settings.h"
#include "platform/open_detached.h"

bool ShellOpen(const std::string& target, const std::string& workDir) {
  return platform::OpenDetached(settings::OpenCommand(), target, workDir);
}
