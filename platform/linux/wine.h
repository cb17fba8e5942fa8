// Running Windows programs with wine: finding it, telling whether it runs
// 32-bit programs, and the prefix the game's programs share.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The absolute path of `setting` (a path, or a name looked up on PATH as a
// shell would; empty means "wine") when it names an executable file; empty
// when there is none. Any thread.
std::string FindWine(const std::string& setting);

// Whether the wine at `wine` (as FindWine returns it) can run 32-bit Windows
// programs: its 32-bit Windows side (i386-windows/ntdll.dll) is installed
// beside it, where Debian's wine32 and wine's own installs put it. Any thread.
bool WineRuns32Bit(const std::string& wine);

// The path Windows programs under wine see for the absolute `path`: wine's
// drive Z: is the root of the file system.
std::string WindowsPathOf(const std::string& path);

// What every wine run of ours adds to the environment: the prefix; a UTF-8
// character set when the locale's is another, because wine reads the paths
// it is given in the locale's character set and ours are UTF-8; and no debug
// output unless WINEDEBUG asks for some. Any thread.
std::vector<std::string> WineEnvironment(const std::string& prefix);

// Makes the prefix when it is not there yet (its parent folders too) and
// waits for wine to finish: up to a few minutes on a slow disk. No dialog
// asks to fetch wine's optional parts, and no menu entries are made for it.
// False with `error` when it could not be made. Worker thread.
bool PrepareWinePrefix(const std::string& wine, const std::string& prefix, std::string& error);

// Sets the string value `name` of `key` (under HKEY_LOCAL_MACHINE) to `text`
// in the 32-bit view of the prefix's registry, with wine's own reg tool, so
// a running wineserver sees it too. False with `error` when it failed.
// Worker thread.
bool SetWineMachineString(const std::string& wine, const std::string& prefix, const std::string& key,
                          const std::string& name, const std::string& text, std::string& error);

}  // namespace platform
