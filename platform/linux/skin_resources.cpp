#include "platform/skin_resources.h"

#include <gio/gio.h>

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

std::mutex languageMutex;
std::string skinLanguage;  // empty: the Chinese artwork

std::string SkinLanguage() {
  std::lock_guard<std::mutex> lock(languageMutex);
  return skinLanguage;
}

bool HasResource(const std::string& path) {
  return g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr) != FALSE;
}

// `folder` (ending in '/' or empty) and the picture's name, in the skin's
// language where that folder has the picture.
std::string PathIn(const std::string& folder, int id) {
  RegisterSkinResources();
  const std::string name = folder + std::to_string(id) + ".png";
  const std::string language = SkinLanguage();
  if (!language.empty()) {
    const std::string translated = kSkinResourceRoot + language + "/" + name;
    if (HasResource(translated)) return translated;
  }
  return kSkinResourceRoot + name;
}

}  // namespace

void SetSkinLanguage(const std::string& language) {
  // A name that could leave the resource folder is no language of ours.
  const bool usable =
      language.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos;
  std::lock_guard<std::mutex> lock(languageMutex);
  skinLanguage = usable ? language : std::string();
}

std::string SkinResourcePath(int id) { return PathIn("", id); }

std::string DoubleSkinResourcePath(int id) { return PathIn("2x/", id); }

}  // namespace platform
