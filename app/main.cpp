// orvane-downloader: the window, or with --headless the same window logic in
// the terminal.
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/application.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/toolkit.h"

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
  }
  std::unique_ptr<platform::Toolkit> toolkit;
  if (headless) {
    toolkit = std::make_unique<platform::headless::HeadlessToolkit>();
  } else {
    toolkit = platform::gtk::CreateGtkToolkit(&argc, &argv);
    if (!toolkit) {
      std::fprintf(stderr, "orvane-downloader: no display; run with --headless\n");
      return 2;
    }
  }
  platform::InstallToolkit(toolkit.get());
  int exitCode = 0;
  {
    // Made once the toolkit is there: the guard's message needs it.
    RAVIvedudazarEdi application;
    application.InitInstance();
    exitCode = application.exitCode();
  }
  platform::InstallToolkit(nullptr);
  return exitCode;
}
