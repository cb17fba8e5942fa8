#include "app/settings.h"

#include <cstdlib>

#include "build_settings.h"

namespace settings {
namespace {

std::string Lookup(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

std::string ManifestUrl() { return Lookup("ORVANE_MANIFEST_URL", ORVANE_DEFAULT_MANIFEST_URL); }
std::string ActivityUrl() { return Lookup("ORVANE_ACTIVITY_URL", ORVANE_DEFAULT_ACTIVITY_URL); }
std::string SiteUrl() { return Lookup("ORVANE_SITE_URL", ORVANE_DEFAULT_SITE_URL); }
std::string SigningKey() { return Lookup("ORVANE_SIGNING_KEY", ORVANE_DEFAULT_SIGNING_KEY); }
std::string TrustedCerts() { return Lookup("ORVANE_TRUSTED_CERTS", ORVANE_DEFAULT_TRUSTED_CERTS); }
std::string RegistryDir() { return Lookup("ORVANE_REGISTRY_DIR", ORVANE_DEFAULT_REGISTRY_DIR); }
std::string OpenCommand() { return Lookup("ORVANE_OPEN_COMMAND", ORVANE_DEFAULT_OPEN_COMMAND); }

}  // namespace settings
