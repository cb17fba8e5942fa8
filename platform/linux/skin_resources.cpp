#include "platform/skin_resources.h"

#include <mutex>

extern "C" void orvane_register_resource(void);

namespace platform {

void RegisterSkinResources() {
  // Registered by hand, not by a constructor in the generated file: in a
  // static library the linker would drop an object that nothing references.
  static std::once_flag once;
  std::call_once(once, [] { orvane_register_resource(); });
}

}  // namespace platform
