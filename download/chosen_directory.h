// The directory the user chose to install below: its validation, the creation
// of its missing levels, the game folder in it and its free space. UI thread
// (Start).
#pragma once

#include <string>

// True when `text` names a directory, after creating the levels that are
// missing: each one named by the text before a separator (the root's own
// separator excepted), then the whole text. Levels made on the way stay when
// the text is refused. A text ending in a separator is refused, its levels
// made; the root "/" is an ordinary directory.
bool AcceptChosenDirectory(const std::string& text);

// True when the game folder `path` (below an accepted directory) can hold the
// download, after making it when missing. A folder that exists already must
// be a directory only the user can change; one that cannot be made is let
// through, for the partial file's failure to report.
bool AcceptGameFolder(const std::string& path);

// Free bytes of the file system that holds `directory`. When they cannot be
// measured the space counts as unlimited: the writes themselves then tell.
double FreeSpaceFor(const std::string& directory);
