// Fixed names of the game's files.
#pragma once

#include <string>

// Appended to the chosen directory: the install directory.
extern const std::string g_gameFolderName;
// The game's launcher in the install directory.
extern const std::string g_launcherName;
