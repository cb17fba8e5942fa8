// Where the game's other programs find the install directory.
#pragma once

#include <string>

// The key and value that hold it, in the machine-wide hive.
constexpr const char* kInstallHive = "HKEY_LOCAL_MACHINE";
constexpr const char* kInstallKey = "Software\\Quillmark\\orv2_cn";
constexpr const char* kInstallDirValue = "InstallDir";

// Records `installDir` as the string value InstallDir of that key in the store
// rooted at `registryRoot`. False when the key could not be opened or created
// or the value not written; nothing was written then. UI thread.
bool RecordInstallDir(const std::string& registryRoot, const std::string& installDir);
