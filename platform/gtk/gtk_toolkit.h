// The GTK 3 window toolkit: the real window, with WebKitGTK for the page.
#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace platform {
namespace gtk {

// Opens the display and makes the calling thread the UI thread; installs the
// GTK message box. Null when no display can be opened.
std::unique_ptr<Toolkit> CreateGtkToolkit(int* argc, char*** argv);

}  // namespace gtk
}  // namespace platform
