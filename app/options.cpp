#include "app/options.h"

#include "app/exit_status.h"
#include "build_settings.h"

namespace {

constexpr char kDirOption[] = "--dir";
constexpr std::size_t kHelpWidth = 96;

// `text` in lines of at most kHelpWidth columns (a longer word stands alone),
// each after `indent`.
std::string Wrapped(const std::string& text, const std::string& indent) {
  std::string result;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kHelpWidth) {
      result += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) result += indent + line + "\n";
  return result;
}

Options UsageError(const std::string& error) {
  Options options;
  options.action = Options::Action::kUsageError;
  options.error = error;
  return options;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      // Asked for help, the player gets it, whatever follows.
      options.action = Options::Action::kHelp;
      return options;
    }
    if (argument == "--version") {
      options.action = Options::Action::kVersion;
      return options;
    }
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--verbose") {
      options.verbose = true;
    } else if (argument == kDirOption) {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return UsageError("--dir needs a directory");
      options.directory = arguments[++i];
    } else if (argument.rfind(std::string(kDirOption) + "=", 0) == 0) {
      options.directory = argument.substr(sizeof(kDirOption));
      if (options.directory.empty()) return UsageError("--dir needs a directory");
    } else if (!argument.empty() && argument[0] == '-') {
      return UsageError("unknown option " + argument);
    } else {
      return UsageError("unexpected argument " + argument + " (use --dir DIR)");
    }
  }
  return options;
}

std::string UsageLine() { return "usage: orvane-downloader [--headless] [--dir DIR] [--verbose] [--help] [--version]"; }

std::string VersionLine() { return std::string("orvane-downloader ") + ORVANE_VERSION; }

std::string HelpText(const std::vector<SettingRow>& rows) {
  std::string text = UsageLine() + "\n\n";
  text +=
      "Downloads the Orvane2 game client named by the manifest, resumes an interrupted download,\n"
      "unpacks it into the folder Orvane2国际版 below the chosen directory and starts the game.\n"
      "\n"
      "Options:\n"
      "  --headless     no window: press Start at once and show the progress in the terminal\n"
      "  --dir DIR      the directory to install below (also --dir=DIR); default: the current one\n"
      "  --verbose      also print what happens on the way (the manifest fetch, each folder made)\n"
      "  -h, --help     print this help and exit\n"
      "  --version      print the name and version and exit\n"
      "\n"
      "Settings (environment variables; the default is this build's):\n";
  for (const SettingRow& row : rows) {
    text += "  " + std::string(row.name) + "\n" + Wrapped(std::string(row.meaning) + ".", "      ") +
            "      Values: " + row.range + ". Default: " +
            (row.defaultValue.empty() ? std::string("(none)") : row.defaultValue) + "\n";
  }
  text += "\nExit status:\n";
  text += "  " + std::to_string(kExitSuccess) + "  installed, or the installer is ready to run\n";
  text += "  " + std::to_string(kExitFailure) +
          "  the download or the installation did not end well, or it was paused (Ctrl-C)\n";
  text += "  " + std::to_string(kExitUsage) + "  a bad command line, or no display for the window\n";
  return text;
}
