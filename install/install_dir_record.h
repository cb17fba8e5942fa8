// Where the game's other programs find the install directory, and where the
// downloader remembers the folder the player chose.
#pragma once

#include <string>

// The key and value that hold it, in the machine-wide hive.
constexpr const char* kInstallHive = "HKEY_LOCAL_MACHINE";
constexpr const char* kInstallKey = "Software\\Quillmark\\orv2_cn";
constexpr const char* kInstallDirValue = "InstallDir";
// The folder of the last Start, the player's own (the user's hive on Windows).
constexpr const char* kChoiceHive = "HKEY_CURRENT_USER";
constexpr const char* kChosenDirValue = "ChosenDir";

// Records `installDir` as the string value InstallDir of that key in the store
// rooted at `registryRoot`. False with `error` (the value's place and why)
// when the key could not be opened or created or the value not written;
// nothing was written then. UI thread.
bool RecordInstallDir(const std::string& registryRoot, const std::string& installDir, std::string& error);

// The install directory recorded last; empty when none. Any thread.
std::string RecordedInstallDir(const std::string& registryRoot);

// Remembers `chosen`, the folder a Start installs below, for the next start
// of the program. False when it could not be written. UI thread.
bool RecordChosenDirectory(const std::string& registryRoot, const std::string& chosen);

// The folder the directory field starts with when the player names none: the
// one of the last Start, else the one the recorded game lies in; empty when
// neither names an existing folder. Any thread.
std::string RememberedDirectory(const std::string& registryRoot);
