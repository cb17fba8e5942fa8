// orvane-downloader: the window, or with --headless the same window logic in
// the terminal.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/exit_status.h"
#include "app/headless_run.h"
#include "app/options.h"
#include "app/play_run.h"
#include "app/settings.h"
#include "app/settings_table.h"
#include "install/install_dir_record.h"
#include "platform/command_line.h"
#include "platform/current_directory.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/message_box.h"
#include "platform/standard_output.h"
#include "platform/toolkit.h"
#include "platform/translation.h"
#include "platform/window_toolkit.h"

namespace {

int RunWindow(const Settings& settings, int* argc, char*** argv) {
  std::unique_ptr<platform::Toolkit> toolkit = platform::CreateWindowToolkit(argc, argv);
  if (!toolkit) {
    std::fprintf(stderr, "orvane-downloader: %s\n", platform::Translated("no display; run with --headless"));
    return kExitUsage;
  }
  platform::InstallToolkit(toolkit.get());
  int exitCode = 0;
  {
    // Made once the toolkit is there: the guard's message needs it.
    RAVIvedudazarEdi application(settings);
    application.InitInstance();
    exitCode = application.exitCode();
  }
  platform::InstallToolkit(nullptr);
  return exitCode;
}

// A shortcut has no terminal: messages show in a box where there is a
// display, and go to standard error either way.
int PlayWithMessages(const Settings& settings, const std::string& folder, int* argc, char*** argv) {
  std::unique_ptr<platform::Toolkit> toolkit = platform::CreateWindowToolkit(argc, argv);
  if (toolkit) platform::InstallToolkit(toolkit.get());
  platform::MessageHandler box = platform::SetMessageHandler(nullptr);
  platform::SetMessageHandler([&box](const std::string& text) {
    std::fprintf(stderr, "orvane-downloader: %s\n", text.c_str());
    std::fflush(stderr);
    if (box) box(text);
  });
  const int status = RunPlay(settings, folder);
  platform::SetMessageHandler(box);
  if (toolkit) platform::InstallToolkit(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the first text: --help and a usage error speak the player's language too.
  platform::StartTranslations(platform::CatalogueDirectory());
  // Everything about the command line is settled before a window, a lock or
  // a request exists.
  const Options options = ParseOptions(platform::CommandLineArguments(argc, argv));
  switch (options.action) {
    case Options::Action::kHelp:
      std::fputs(HelpText(SettingRows()).c_str(), stdout);
      return kExitSuccess;
    case Options::Action::kVersion:
      std::printf("%s\n", VersionLine().c_str());
      return kExitSuccess;
    case Options::Action::kUsageError:
      std::fprintf(stderr, "orvane-downloader: %s\n%s\n", options.error.c_str(), UsageLine().c_str());
      return kExitUsage;
    case Options::Action::kRun:
      break;
  }
  // Read once, here: everything below is handed what it needs.
  Settings settings = ReadSettings();
  if (options.play) return PlayWithMessages(settings, options.playFolder, &argc, &argv);
  // The trace would bury the status line and the player's terminal alike.
  settings.traceManifestFetch = options.verbose;
  // A relative DIR is typed as given: Start takes it from the current
  // directory. Without one, the folder of the last Start: a player who closed
  // the window mid-download finds the download where it was.
  std::string directory = options.directory;
  if (directory.empty()) directory = RememberedDirectory(settings.registryDir);
  if (directory.empty()) directory = platform::CurrentDirectory();
  if (!options.headless) {
    settings.startDirectory = directory;
    // What the archive code prints on the way is for --verbose, in the window
    // as in the terminal.
    platform::StandardOutputDiversion diversion(options.verbose);
    return RunWindow(settings, &argc, &argv);
  }

  platform::headless::HeadlessToolkit toolkit;
  platform::InstallToolkit(&toolkit);
  const int status = RunHeadless(toolkit, settings, directory, options.verbose);
  platform::InstallToolkit(nullptr);
  return status;
}
