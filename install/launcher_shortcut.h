// The desktop shortcut to the game's launcher.
#pragma once

#include <string>
#include <vector>

// The shortcut's file name and the label it shows on the desktop.
constexpr const char* kShortcutFileName = "Orvane2.desktop";
constexpr const char* kShortcutLabel = "Orvane2";
// The downloader's icon in the desktop's icon theme, as the package installs it.
constexpr const char* kDownloaderIcon = "orvane-downloader";
// The launcher's own icon, taken out of it, as a file of the install
// directory: this name with ".png", or ".ico" for an image that is no PNG.
constexpr const char* kLauncherIconName = "Orvane2-icon";

// Puts a shortcut on the desktop to `launcherName` of `installDir` that runs
// `command` (the program first; install/play_command.h) in `installDir`. The
// launcher is a Windows program without an execute bit, so it cannot be
// started itself. Its icon is the launcher's own picture when the game ships one
// beside it (the launcher's name with .png, .svg or .ico for .exe), else the
// largest image of the icon inside the launcher, written into `installDir`
// (kLauncherIconName), else the downloader's icon (kDownloaderIcon). Where
// shortcuts read a program's icon themselves (Windows), it is the launcher's.
// An older shortcut is replaced. False
// when there is no desktop directory or it could not be written; nothing else
// happens then. UI thread.
bool CreateLauncherShortcut(const std::string& installDir, const std::string& launcherName,
                            const std::vector<std::string>& command);
