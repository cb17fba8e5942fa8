/*
 * Joins the command and target into an argument list and spawns it detached, with no extra
 * environment entries.
 */
#include "platform/open_detached.h"

#include "platform/linux/spawned_process.h"
#include "platform/open_command.h"

namespace platform {

bool OpenDetached(const std::string& command, const std::string& target,
                  const std::string& workDir) {
  return SpawnDetached(OpenCommandArguments(command, target), workDir, {});
}

}  // namespace platform
