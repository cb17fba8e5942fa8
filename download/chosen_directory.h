// The directory the user chose to install below: its validation, the creation
// of its missing levels, the game folder in it and its free space. UI thread
// (Start).
#pragma once

#include <string>

// Empty when `text` (absolute and normalised: see platform::NormalisedPath)
// names a directory this process may write in, after creating the levels
// that are missing: each one named by the text before a separator (the
// root's own separator excepted), then the whole text. Otherwise why not, in
// one line that names the folder. Levels made on the way stay when the text
// is refused.
std::string RefuseChosenDirectory(const std::string& text);

// Empty when the game folder `path` (below an accepted directory) can hold
// the download, after making it when missing; otherwise why not, in one line
// that names it. A folder that exists already must be a directory only the
// user can change and may write in.
std::string RefuseGameFolder(const std::string& path);

// Free bytes of the file system that holds `directory`. When they cannot be
// measured the space counts as unlimited: the writes themselves then tell.
double FreeSpaceFor(const std::string& directory);
