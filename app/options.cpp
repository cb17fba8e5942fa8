/*
 * Turns the argument list into an Options value and builds the usage, version and help texts.
 * Parsing runs left to right and returns at the first --help, --version or error, so later
 * arguments are not looked at. The clash between --play and the installing options is judged after
 * the loop, which makes their order irrelevant. Errors travel in the returned value; nothing here
 * prints or exits. Help text is translated first and laid out afterwards by Option and Wrapped, so
 * a translation need not keep any column.
 */
#include "app/options.h"

#include "app/exit_status.h"
#include "app/names.h"
#include "build_settings.h"
#include "platform/translation.h"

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
    // Only spaces separate words. A text without spaces is one word and stays on one line, however
    // long.
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 is the space that joins the word to the line. With an indent of 18 and a line of 70, a
    // word of 7 makes 96 and still fits; a word of 8 starts a new line.
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kHelpWidth) {
      result += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space. After the last word this is size() + 1, which ends the loop.
    at = end + 1;
  }
  if (!line.empty()) result += indent + line + "\n";
  return result;
}

// The option in its column, then what it does, wrapped below that column.
std::string Option(const std::string& option, const std::string& meaning) {
  constexpr std::size_t kColumn = 16;
  const std::string column(2 + kColumn, ' ');
  std::string text = Wrapped(meaning, column);
  const std::string lead = "  " + option;
  // Wrapped has put 18 spaces before the first line, and the lead takes the place of as many as it
  // is long: "  --verbose" has 11 characters, so 7 spaces remain. A lead of 18 or more would leave
  // no gap and gets a line of its own. The meaning must hold a word, since substr throws when the
  // wrapped text is shorter than the lead.
  if (lead.size() < column.size()) return lead + text.substr(lead.size());
  return lead + "\n" + text;
}

// Starts from fresh Options, so nothing parsed before the error reaches the caller.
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
    } else if (argument == "--play") {
      options.play = true;
      // The folder is optional, so a next argument that begins with '-' is left to be read as an
      // option; a folder with such a name has to be given as ./-name. An empty argument is not
      // taken either and ends as an unexpected argument on the next turn.
      if (i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-') {
        options.playFolder = arguments[++i];
      }
    } else if (argument == kDirOption) {
      // The value is required here, so the next argument is taken even when it begins with '-'.
      // When --dir is given twice, the last one counts.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        return UsageError(platform::Translated("--dir needs a directory"));
      }
      options.directory = arguments[++i];
    } else if (argument.rfind(std::string(kDirOption) + "=", 0) == 0) {
      // sizeof counts the terminating null, so it is 6, the length of "--dir=": "--dir=/games"
      // leaves "/games".
      options.directory = argument.substr(sizeof(kDirOption));
      if (options.directory.empty()) return UsageError(platform::Translated("--dir needs a directory"));
    } else if (!argument.empty() && argument[0] == '-') {
      return UsageError(platform::Translated("unknown option %s", argument));
    } else {
      return UsageError(platform::Translated("unexpected argument %s (use --dir DIR)", argument));
    }
  }
  // --verbose is let through together with --play.
  if (options.play && (options.headless || !options.directory.empty())) {
    return UsageError(platform::Translated("--play starts the installed game; --headless and --dir are for installing"));
  }
  return options;
}

std::string UsageLine() {
  return platform::Translated("usage: %s",
                              "orvane-downloader [--headless] [--dir DIR] [--verbose] | --play [FOLDER] | --help | --version");
}

std::string VersionLine() { return std::string("orvane-downloader ") + ORVANE_VERSION; }

std::string HelpText(const std::vector<SettingRow>& rows) {
  std::string text = UsageLine() + "\n\n";
  // One text per paragraph and per option, so that a catalogue keeps the
  // columns and a change to one line leaves the others translated.
  text += platform::Translated(
      "Downloads the Orvane2 game client named by the manifest, resumes an interrupted download,\n"
      "unpacks it into the folder %s below the chosen directory and starts the game.\n",
      g_gameFolderName);
  text += "\n";
  text += std::string(platform::Translated("Options:")) + "\n";
  text += Option("--headless",
                 platform::Translated("no window: press Start at once and show the progress in the terminal"));
  text += Option("--dir DIR",
                 platform::Translated("the directory to install below (also --dir=DIR); default: the one of the last "
                                      "Start, else the current one"));
  text += Option("--play [FOLDER]",
                 platform::Translated("start the installed game as its shortcut does, its launcher checked again "
                                      "(FOLDER: the game's folder; default: the one recorded last)"));
  text += Option("--verbose",
                 platform::Translated("also print what happens on the way (the manifest fetch, each folder made)"));
  text += Option("-h, --help", platform::Translated("print this help and exit"));
  text += Option("--version", platform::Translated("print the name and version and exit"));
  text += "\n";
  text += std::string(platform::Translated("Settings (environment variables; the default is this build's):")) + "\n";
  // The rows appear in the order given, so the caller decides how the settings are sorted.
  for (const SettingRow& row : rows) {
    // A default that stands for a value ("(compiled in)") is a marked text;
    // an address or a path is in no catalogue and stays as it is.
    const std::string shownDefault =
        row.defaultValue.empty() ? platform::Translated("(none)") : platform::Translated(row.defaultValue.c_str());
    // The full stops are added here, so a row's meaning and range are written without one. Only
    // the meaning is wrapped; the values and the default share one line of any length.
    text += "  " + std::string(row.name) + "\n" +
            Wrapped(std::string(platform::Translated(row.meaning)) + ".", "      ") + "      " +
            platform::Translated("Values:") + " " + platform::Translated(row.range) + ". " +
            platform::Translated("Default:") + " " + shownDefault + "\n";
  }
  // The numbers come from ExitStatus but the texts are written out here, so a new status needs its
  // own line added by hand.
  text += "\n" + std::string(platform::Translated("Exit status:")) + "\n";
  text += "  " + std::to_string(kExitSuccess) + "  " +
          platform::Translated("installed, or the installer is ready to run") + "\n";
  text += "  " + std::to_string(kExitFailure) + "  " +
          platform::Translated("the download or the installation did not end well, or it was paused (Ctrl-C)") + "\n";
  text += "  " + std::to_string(kExitUsage) + "  " +
          platform::Translated("a bad command line, or no display for the window") + "\n";
  text += "  " + std::to_string(kExitSignatureRefused) + "  " +
          platform::Translated("the launcher or the installer was refused for its signature") + "\n";
  text += "  " + std::to_string(kExitNoWindowsRunner) + "  " +
          platform::Translated("installed, but the launcher is a Windows program and no wine here runs it") + "\n";
  return text;
}
