// The artwork compiled into the program (ui/res/*.png as GResource), under
// kSkinResourceRoot + "NUMBER.png".
#pragma once

namespace platform {

constexpr const char* kSkinResourceRoot = "/orvane/res/";

// Makes the artwork reachable through GResource. Any thread, any number of times.
void RegisterSkinResources();

}  // namespace platform
