// The artwork compiled into the program (ui/res/*.png as GResource).
#pragma once

#include <string>

namespace platform {

// The GResource path of picture `id` (ui/res/ID.png), with the artwork made
// reachable first. Any thread, any number of times.
std::string SkinResourcePath(int id);
// The same picture drawn at twice the resolution (ui/res/2x/ID.png), for
// screens scaled by 2; not every picture has one.
std::string DoubleSkinResourcePath(int id);

}  // namespace platform
