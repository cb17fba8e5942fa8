#include "platform/linux/wine.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/directories.h"
#include "platform/linux/spawned_process.h"

namespace platform {
namespace {

// A new prefix writes some thousand files; a slow disk takes minutes.
constexpr double kPrefixSeconds = 300;
constexpr double kToolSeconds = 60;

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path) { return LookUpPath(path) != PathKind::kMissing; }

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool LocaleIsUtf8() {
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  ::freelocale(locale);
  return utf8;
}

// mkdir -p, each new level closed to other users.
bool MakeFolders(const std::string& path, std::string& error) {
  if (path.empty() || Exists(path)) return true;
  if (!MakeFolders(Parent(path), error)) return false;
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  error = path + ": " + std::strerror(errno);
  return false;
}

std::string Failure(const std::string& what, const ProcessResult& run) {
  std::string text = what;
  if (!run.started) return text + " could not be started";
  if (run.timedOut) return text + " did not finish in time";
  text += " failed (status " + std::to_string(run.exitStatus) + ")";
  const std::size_t lastLine = run.errorTail.rfind('\n');
  const std::string said = lastLine == std::string::npos ? run.errorTail : run.errorTail.substr(lastLine + 1);
  return said.empty() ? text : text + ": " + said;
}

}  // namespace

std::string FindWine(const std::string& setting) {
  const std::string name = setting.empty() ? "wine" : setting;
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
    // An empty entry is the current folder, which is no place to find a
    // program for the player.
    if (!folder.empty() && folder[0] == '/' && IsExecutableFile(folder + "/" + name)) return folder + "/" + name;
    if (end == std::string::npos) return std::string();
    start = end + 1;
  }
}

bool WineRuns32Bit(const std::string& wine) {
  // /usr/bin/wine is a link to Debian's wrapper or to wine's own loader; the
  // libraries lie relative to where it really is.
  const std::string bin = Parent(RealPath(wine));
  for (const char* side : {"/../lib/wine/i386-windows", "/../lib/i386-linux-gnu/wine/i386-windows",
                           "/../i386-linux-gnu/wine/i386-windows", "/../lib32/wine/i386-windows"}) {
    if (Exists(bin + side + "/ntdll.dll")) return true;
  }
  return false;
}

std::string WindowsPathOf(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::vector<std::string> WineEnvironment(const std::string& prefix) {
  std::vector<std::string> environment{"WINEPREFIX=" + prefix};
  if (!LocaleIsUtf8()) environment.push_back("LC_ALL=C.UTF-8");
  // Wine's own chatter is for whoever debugs it, who sets WINEDEBUG. Players
  // would read it on the terminal they started from, with Debian's hint to
  // add 32-bit wine for a launcher that is 64-bit.
  if (std::getenv("WINEDEBUG") == nullptr) environment.push_back("WINEDEBUG=-all");
  return environment;
}

bool PrepareWinePrefix(const std::string& wine, const std::string& prefix, std::string& error) {
  // Wine writes it once a prefix is made or brought up to date; the registry
  // files themselves come only when its server next saves them.
  if (Exists(prefix + "/.update-timestamp")) return true;
  if (!MakeFolders(Parent(prefix), error)) return false;
  std::vector<std::string> environment = WineEnvironment(prefix);
  // Neither the .NET nor the HTML engine can be fetched by a dialog nobody
  // expects, and wine's menu entries for its own programs would clutter the
  // player's menu.
  environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d");
  const ProcessResult run = RunAndWait({wine, "wineboot", "--init"}, environment, kPrefixSeconds);
  if (run.started && !run.timedOut && run.exitStatus == 0) return true;
  error = Failure("making the wine prefix " + prefix, run);
  return false;
}

bool SetWineMachineString(const std::string& wine, const std::string& prefix, const std::string& key,
                          const std::string& name, const std::string& text, std::string& error) {
  const std::vector<std::string> environment = WineEnvironment(prefix);
  // Arguments, not a .reg file: reg takes them as they are, with no quoting
  // of its own to get wrong. /reg:32 is the view a 32-bit launcher reads
  // (Wow6432Node in a 64-bit prefix).
  const ProcessResult run = RunAndWait(
      {wine, "reg", "add", "HKLM\\" + key, "/v", name, "/t", "REG_SZ", "/d", text, "/f", "/reg:32"}, environment,
      kToolSeconds);
  if (run.started && !run.timedOut && run.exitStatus == 0) return true;
  error = Failure("wine's reg tool", run);
  return false;
}

}  // namespace platform
