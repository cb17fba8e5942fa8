#include "install/launcher_shortcut.h"

#include "platform/desktop_shortcut.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/open_command.h"

namespace {

// A Windows program's icon sits inside it, where a desktop cannot see it: a
// picture the game puts beside its launcher stands for it.
std::string LauncherIcon(const std::string& launcher) {
  const std::size_t dot = launcher.rfind('.');
  const std::string stem = dot == std::string::npos ? launcher : launcher.substr(0, dot);
  for (const char* extension : {".png", ".svg", ".ico"}) {
    if (platform::LookUpPath(stem + extension) == platform::PathKind::kOther) return stem + extension;
  }
  return kDownloaderIcon;
}

}  // namespace

bool CreateLauncherShortcut(const std::string& installDir, const std::string& launcherName,
                            const std::string& openCommand) {
  const std::string launcher = installDir + platform::kPathSeparator + launcherName;
  return platform::CreateDesktopShortcut(kShortcutFileName, kShortcutLabel,
                                         platform::OpenCommandArguments(openCommand, launcher), installDir,
                                         LauncherIcon(launcher));
}
