/*
 * Defines the game's fixed names; being dynamically initialised strings, they must not be read by
 * other files' static initialisers.
 */
#include "app/names.h"

const std::string g_gameFolderName = "Orvane2国际版";
const std::string g_launcherName = "RODudirade.exe";
