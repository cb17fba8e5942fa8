#include "install/launcher_shortcut.h"

#include "platform/desktop_shortcut.h"
#include "platform/files.h"

bool CreateLauncherShortcut(const std::string& installDir, const std::string& launcherName) {
  return platform::CreateDesktopShortcut(kShortcutFileName, kShortcutLabel,
                                         installDir + platform::kPathSeparator + launcherName,
                                         installDir);
}
