#include "platform/skin_resources.h"

#include <mutex>

extern "C" void orvane_register_resource(void);

namespace platform {
namespace {

constexpr char kSkinResourceRoot[] = "/orvane/res/";

void RegisterSkinResources() {
  // Registered by hand, not by a constructor in the generated file: in a
  // static library the linker would drop an object that nothing references.
  static std::once_flag once;
  std::call_once(once, [] { orvane_register_resource(); });
}

}  // namespace

std::string SkinResourcePath(int id) {
  RegisterSkinResources();
  return kSkinResourceRoot + std::to_string(id) + ".png";
}

std::string DoubleSkinResourcePath(int id) {
  RegisterSkinResources();
  return kSkinResourceRoot + std::string("2x/") + std::to_string(id) + ".png";
}

}  // namespace platform
