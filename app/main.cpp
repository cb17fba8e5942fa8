// orvane-downloader: the window, or with --headless the same window logic in
// the terminal.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/exit_status.h"
#include "app/headless_run.h"
#include "app/settings.h"
#include "platform/command_line.h"
#include "platform/current_directory.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/toolkit.h"
#include "platform/window_toolkit.h"

namespace {

void PrintUsage() {
  std::fprintf(stderr, "usage: orvane-downloader [--headless [--dir DIR] [--verbose]]\n");
}

int RunWindow(const Settings& settings, int* argc, char*** argv) {
  std::unique_ptr<platform::Toolkit> toolkit = platform::CreateWindowToolkit(argc, argv);
  if (!toolkit) {
    std::fprintf(stderr, "orvane-downloader: no display; run with --headless\n");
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

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  bool verbose = false;
  std::string directory;
  const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--headless") {
      headless = true;
    } else if (arguments[i] == "--verbose") {
      verbose = true;
    } else if (arguments[i] == "--dir" && i + 1 < arguments.size()) {
      directory = arguments[++i];
    } else if (arguments[i] == "--help") {
      PrintUsage();
      return 0;
    }
  }
  // Read once, here: everything below is handed what it needs.
  Settings settings = ReadSettings();
  // The terminal is the player's status line; the trace would bury it.
  settings.traceManifestFetch = !headless || verbose;
  if (!headless) return RunWindow(settings, &argc, &argv);

  platform::headless::HeadlessToolkit toolkit;
  platform::InstallToolkit(&toolkit);
  // A relative DIR is typed as given: Start takes it from the current directory.
  const int status =
      RunHeadless(toolkit, settings, directory.empty() ? platform::CurrentDirectory() : directory);
  platform::InstallToolkit(nullptr);
  return status;
}
