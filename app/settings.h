// The operator's settings: each has a default fixed by the build and can be
// overridden at run time by an environment variable of the same name.
// Callable from any thread; values are read when asked for, so tests and the
// demo can point a running process at another server.
#pragma once

#include <string>

namespace settings {

std::string ManifestUrl();    // ORVANE_MANIFEST_URL
std::string ActivityUrl();    // ORVANE_ACTIVITY_URL, scheme://host[:port] without a trailing '/'
std::string SiteUrl();        // ORVANE_SITE_URL
std::string SigningKey();     // ORVANE_SIGNING_KEY: a secret, never log or show it
std::string TrustedCerts();   // ORVANE_TRUSTED_CERTS
std::string RegistryDir();    // ORVANE_REGISTRY_DIR
std::string OpenCommand();    // ORVANE_OPEN_COMMAND

}  // namespace settings
