// The toolkit of the real window on this system: GTK 3 on Linux, Win32 on
// Windows. The headless toolkit is made by its own header.
#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace platform {

// Opens the display and makes the calling thread the UI thread; installs the
// system's message box. Null when no window can be shown.
std::unique_ptr<Toolkit> CreateWindowToolkit(int* argc, char*** argv);

}  // namespace platform
