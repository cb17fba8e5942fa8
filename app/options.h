// The command line: what the player asked for, checked before anything
// starts, and the texts of --help and --version.
#pragma once

#include <string>
#include <vector>

#include "app/settings_table.h"

struct Options {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  bool headless = false;
  bool verbose = false;
  std::string directory;  // --dir; empty: the remembered or the current directory
  // --play [FOLDER]: start the installed game instead; empty folder: the
  // recorded install directory.
  bool play = false;
  std::string playFolder;
  std::string error;      // what was wrong, with kUsageError
};

// `arguments` after the program's name. --dir takes its value as the next
// argument or after '='; --play takes the next argument as its folder when
// that is no option; -h is --help. An unknown option, an argument that is no
// option, --dir without a value, or --play with --headless or --dir is a
// usage error. Any thread.
Options ParseOptions(const std::vector<std::string>& arguments);

// One line, without its newline.
std::string UsageLine();
// Every option and every setting of `rows`, with its default, range and meaning.
std::string HelpText(const std::vector<SettingRow>& rows);
// The program's name and version, one line.
std::string VersionLine();
