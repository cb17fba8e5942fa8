// orvane_app_probe: the application object and its modal window on the
// headless toolkit, for the tests of the one-copy guard. Writes the file named
// by its argument once the guard has run, then runs the window until the quit
// request or a signal ends it; exits with the request's code.
#include <fstream>
#include <memory>

#include "app/application.h"
#include "app/settings.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/toolkit.h"

int main(int argc, char** argv) {
  platform::headless::HeadlessToolkit toolkit;
  platform::InstallToolkit(&toolkit);
  RAVIvedudazarEdi application(ReadSettings());
  if (argc > 1) std::ofstream(argv[1]) << "guarded\n";
  application.InitInstance();
  platform::InstallToolkit(nullptr);
  return application.exitCode();
}
