#include "install/launcher_shortcut.h"

#include "platform/desktop_shortcut.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/image_reader.h"
#include "platform/pe_icon.h"

namespace {

// The icon inside the launcher as a file a desktop reads, written into the
// install directory; empty when the launcher has none we can read or the file
// cannot be written. The launcher came from the network: its resources are
// read with every size and offset bounded (platform/pe_icon.h).
std::string IconTakenFrom(const std::string& installDir, const std::string& launcher) {
  const platform::RandomAccessImage image(launcher);
  platform::PeIcon icon;
  if (!image.ok() || !platform::ReadLargestIcon(image, icon)) return std::string();
  const std::string path =
      installDir + platform::kPathSeparator + kLauncherIconName + (icon.png ? ".png" : ".ico");
  return platform::ReplaceOwnFile(path, icon.png ? icon.bytes : platform::SingleIconFile(icon)) ? path
                                                                                                 : std::string();
}

// A Windows program's icon sits inside it, where a desktop cannot see it: a
// picture the game puts beside its launcher stands for it, else the icon is
// taken out of the launcher.
std::string LauncherIcon(const std::string& installDir, const std::string& launcher) {
  if (platform::ShortcutsReadProgramIcons()) return launcher;
  const std::size_t dot = launcher.rfind('.');
  const std::string stem = dot == std::string::npos ? launcher : launcher.substr(0, dot);
  for (const char* extension : {".png", ".svg", ".ico"}) {
    if (platform::LookUpPath(stem + extension) == platform::PathKind::kOther) return stem + extension;
  }
  const std::string taken = IconTakenFrom(installDir, launcher);
  return taken.empty() ? std::string(kDownloaderIcon) : taken;
}

}  // namespace

bool CreateLauncherShortcut(const std::string& installDir, const std::string& launcherName,
                            const std::vector<std::string>& command) {
  const std::string launcher = installDir + platform::kPathSeparator + launcherName;
  return platform::CreateDesktopShortcut(kShortcutFileName, kShortcutLabel, command, installDir,
                                         LauncherIcon(installDir, launcher));
}
