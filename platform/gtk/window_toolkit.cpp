#include "platform/window_toolkit.h"

#include "platform/gtk/gtk_toolkit.h"
#include "platform/skin_resources.h"
#include "platform/translation.h"

namespace platform {

std::unique_ptr<Toolkit> CreateWindowToolkit(int* argc, char*** argv) {
  // The catalogue in use names the folder of the artwork drawn in its
  // language (ui/res/en/); untranslated, the name is the Chinese artwork's,
  // which has no folder of its own. Decided once, before the first picture.
  SetSkinLanguage(Translated(N_("zh_CN")));
  return gtk::CreateGtkToolkit(argc, argv);
}

}  // namespace platform
