// The application's main window, found from any thread: the dialog while the
// start-up runs it modally, null before and after.
#pragma once

#include "platform/window.h"

namespace platform {

void SetMainWindow(WindowHandler* window);
WindowHandler* MainWindow();

}  // namespace platform
