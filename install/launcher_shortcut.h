// The desktop shortcut to the game's launcher.
#pragma once

#include <string>

// The shortcut's file name and the label it shows on the desktop.
constexpr const char* kShortcutFileName = "Orvane2.desktop";
constexpr const char* kShortcutLabel = "Orvane2";

// Puts a shortcut on the desktop that starts `launcherName` of `installDir`
// in `installDir`, replacing an older one. False when there is no desktop
// directory or it could not be written; nothing else happens then. UI thread.
bool CreateLauncherShortcut(const std::string& installDir, const std::string& launcherName);
