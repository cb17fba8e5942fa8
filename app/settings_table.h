// The settings in one table: each row names a setting, its default in this
// build, the values it takes and what it means. --help prints it, and a test
// holds the build cache, the reader, the manual page and the README to it.
// The texts are in English and marked for the catalogue: --help shows them
// in the player's language.
#pragma once

#include <string>
#include <vector>

struct SettingRow {
  const char* name;          // the environment variable (and, for ORVANE_*, the CMake cache entry)
  std::string defaultValue;  // this build's default, as shown to the player; empty: none
  const char* range;         // the values it takes
  const char* meaning;       // one sentence
};

// The rows, in the order --help and the manual list them. Any thread.
const std::vector<SettingRow>& SettingRows();
