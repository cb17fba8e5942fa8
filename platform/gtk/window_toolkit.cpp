#include "platform/window_toolkit.h"

#include "platform/gtk/gtk_toolkit.h"

namespace platform {

std::unique_ptr<Toolkit> CreateWindowToolkit(int* argc, char*** argv) { return gtk::CreateGtkToolkit(argc, argv); }

}  // namespace platform
