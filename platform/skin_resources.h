// The artwork compiled into the program (ui/res/*.png as GResource).
#pragma once

#include <string>

namespace platform {

// Pictures that carry text are taken from ui/res/`language`/ where that
// folder has them, else the Chinese ones of ui/res/ stand (empty: always).
// Main thread, once at start, before any picture is loaded.
void SetSkinLanguage(const std::string& language);

// The GResource path of picture `id` (ui/res/ID.png, or its twin in the skin's
// language), with the artwork made reachable first. Any thread, any number of
// times.
std::string SkinResourcePath(int id);
// The same picture drawn at twice the resolution (ui/res/2x/ID.png), for
// screens scaled by 2; not every picture has one.
std::string DoubleSkinResourcePath(int id);

}  // namespace platform
