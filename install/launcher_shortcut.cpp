#include "install/launcher_shortcut.h"

#include "platform/desktop_shortcut.h"
#include "platform/files.h"
#include "platform/open_command.h"

bool CreateLauncherShortcut(const std::string& installDir, const std::string& launcherName,
                            const std::string& openCommand) {
  const std::string launcher = installDir + platform::kPathSeparator + launcherName;
  return platform::CreateDesktopShortcut(kShortcutFileName, kShortcutLabel,
                                         platform::OpenCommandArguments(openCommand, launcher), installDir);
}
