// Shortcuts on the user's desktop: freedesktop desktop entries; on Windows
// shell links (LABEL.lnk, made through IShellLinkW) in the desktop folder.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The user's desktop directory by the XDG rules: the environment variable
// XDG_DESKTOP_DIR, else its line in the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, ~/.config/user-dirs.dirs by default), else
// ~/Desktop. The first rule that names a directory decides, and only an
// existing directory counts. False when there is none.
bool FindDesktopDirectory(std::string& dir);

// Puts the desktop entry `fileName` (e.g. "Name.desktop") in the desktop
// directory: it shows `label` and starts `arguments` (the program first), each
// passed on as it is, in `workDir`. An entry of that name already there is
// replaced; the file is marked executable, as desktops ask of launchers they
// should trust. False when there are no arguments, when there is no desktop
// directory, when a text cannot be written in a desktop entry (control
// characters), or when the file could not be written. `icon`, an image's
// absolute path or an icon theme's name, is the entry's Icon; empty: none.
// On Windows `icon` is a program or .ico file whose first icon the link
// shows; empty: the target's own. Any thread.
bool CreateDesktopShortcut(const std::string& fileName, const std::string& label,
                           const std::vector<std::string>& arguments, const std::string& workDir,
                           const std::string& icon = std::string());

// Whether a shortcut can show the icon inside the program it starts (Windows
// links can); a desktop entry needs a picture file instead. Any thread.
bool ShortcutsReadProgramIcons();

}  // namespace platform
