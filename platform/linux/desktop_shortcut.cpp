#include "platform/desktop_shortcut.h"

#include <fcntl.h>

#include <algorithm>

#include "platform/linux/atomic_file.h"

namespace platform {
namespace {

// Values of type string hold no control characters except those with an
// escape of their own.
bool Representable(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7f) return false;
  }
  return true;
}

// The escapes every string value takes.
std::string EscapeValue(const std::string& text) {
  std::string escaped;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      case ' ': escaped += i == 0 ? "\\s" : " "; break;
      default: escaped += text[i];
    }
  }
  return escaped;
}

// One argument of Exec, quoted so that spaces and shell characters stay part of
// it; '%' would otherwise start a field code. The value escapes come on top.
std::string QuoteExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}

// Every argument quoted, the program too: the rules allow it, and no word of
// an open command or a path then needs a case of its own.
std::string ExecLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(argument);
  }
  return line;
}

}  // namespace

// Desktops read pictures (PNG, SVG, and most of them .ico), not the
// resources of a Windows program.
bool ShortcutsReadProgramIcons() { return false; }

bool CreateDesktopShortcut(const std::string& fileName, const std::string& label,
                           const std::vector<std::string>& arguments, const std::string& workDir,
                           const std::string& icon) {
  std::string desktop;
  if (arguments.empty() || !Representable(label) || !Representable(workDir) || !Representable(icon) ||
      !std::all_of(arguments.begin(), arguments.end(), Representable) || !FindDesktopDirectory(desktop)) {
    return false;
  }
  const std::string entry = "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=" + EscapeValue(label) + "\n"
                            "Exec=" + EscapeValue(ExecLine(arguments)) + "\n"
                            "Path=" + EscapeValue(workDir) + "\n" +
                            (icon.empty() ? std::string() : "Icon=" + EscapeValue(icon) + "\n") +
                            "Terminal=false\n";
  UniqueFd dir(::open(desktop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.get() >= 0 && ReplaceFileAt(dir.get(), fileName, entry, 0755);
}

}  // namespace platform
