#include "platform/desktop_shortcut.h"

#include <fcntl.h>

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

}  // namespace

bool CreateDesktopShortcut(const std::string& fileName, const std::string& label,
                           const std::string& program, const std::string& workDir) {
  std::string desktop;
  if (!Representable(label) || !Representable(program) || !Representable(workDir) ||
      !FindDesktopDirectory(desktop)) {
    return false;
  }
  const std::string entry = "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=" + EscapeValue(label) + "\n"
                            "Exec=" + EscapeValue(QuoteExecArgument(program)) + "\n"
                            "Path=" + EscapeValue(workDir) + "\n"
                            "Terminal=false\n";
  UniqueFd dir(::open(desktop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.get() >= 0 && ReplaceFileAt(dir.get(), fileName, entry, 0755);
}

}  // namespace platform
