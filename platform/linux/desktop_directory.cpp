/*
 * Finds the user's desktop directory from the environment, then the user-dirs file, then "Desktop"
 * under the home directory. The first source that yields a path decides: if that path is not an
 * existing directory the search fails, without trying the next source.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/desktop_shortcut.h"

namespace platform {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string HomeDirectory() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The strings of `entry` lie in `buffer`, so the home path is copied out before the buffer goes.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    home = found->pw_dir;
  }
  return home;
}

// One line of the user-dirs file: XDG_DESKTOP_DIR="$HOME/Desktop" or an
// absolute path, in shell double quotes. Anything else is not for us.
bool ParseDesktopLine(const std::string& line, const std::string& home, std::string& dir) {
  static const std::string kKey = "XDG_DESKTOP_DIR";
  std::string::size_type at = line.find_first_not_of(" \t");
  // This matches only a prefix; a longer name such as XDG_DESKTOP_DIRS is turned away by the test
  // for '=' below.
  if (at == std::string::npos || line.compare(at, kKey.size(), kKey) != 0) return false;
  at = line.find_first_not_of(" \t", at + kKey.size());
  if (at == std::string::npos || line[at] != '=') return false;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line[at] != '"') return false;
  ++at;
  std::string value;
  // The character after $HOME must end the name, so "$HOMES/x" is refused. With home "/home/user",
  // "$HOME/Desktop" gives "/home/user/Desktop". Reading at the line's very end is allowed and
  // yields a null character.
  if (line.compare(at, 5, "$HOME") == 0 && (line[at + 5] == '/' || line[at + 5] == '"')) {
    value = home;
    at += 5;
  } else if (line[at] != '/') {
    return false;
  }
  for (; at < line.size() && line[at] != '"'; ++at) {
    // A backslash makes the next character literal, so an escaped quote does not end the value.
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    value += line[at];
  }
  if (at >= line.size()) return false;  // no closing quote
  // Set only once the whole line has parsed, so a malformed later line leaves an earlier good
  // value standing.
  dir = value;
  return true;
}

std::string FromUserDirsFile(const std::string& home) {
  std::string config = Environment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is treated as if it were unset.
  if (config.empty() || config[0] != '/') config = home + "/.config";
  std::ifstream file(config + "/user-dirs.dirs");
  std::string dir;
  // Later lines win, as they would when a shell reads the file.
  for (std::string line; std::getline(file, line);) ParseDesktopLine(line, home, dir);
  return dir;
}

}  // namespace

bool FindDesktopDirectory(std::string& dir) {
  const std::string home = HomeDirectory();
  std::string found = Environment("XDG_DESKTOP_DIR");
  if (found.empty() || found[0] != '/') found = FromUserDirsFile(home);
  if (found.empty() && !home.empty()) found = home + "/Desktop";
  struct stat info {};
  // stat follows symbolic links, so a link to a directory counts as a desktop. On failure `dir`
  // keeps what the caller had in it.
  if (found.empty() || ::stat(found.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  dir = found;
  return true;
}

}  // namespace platform
