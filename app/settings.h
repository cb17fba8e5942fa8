// The operator's settings: each has a default fixed by the build and can be
// overridden by an environment variable of the same name. main reads them
// once, before any window or worker exists, and hands each part of the
// program the values it needs; nothing below app/ reads the environment.
#pragma once

#include <string>

struct Settings {
  std::string manifestUrl;   // ORVANE_MANIFEST_URL
  std::string activityUrl;   // ORVANE_ACTIVITY_URL, scheme://host[:port] without a trailing '/'
  std::string siteUrl;       // ORVANE_SITE_URL
  std::string signingKey;    // ORVANE_SIGNING_KEY: a secret, never log or show it
  std::string trustedCerts;  // ORVANE_TRUSTED_CERTS
  std::string timestampCerts;  // ORVANE_TIMESTAMP_CERTS; empty: trustedCerts alone vouch for timestamps
  std::string registryDir;   // ORVANE_REGISTRY_DIR
  std::string openCommand;   // ORVANE_OPEN_COMMAND
};

// The build's defaults alone.
Settings BuildDefaultSettings();

// The build's defaults, each replaced by its environment variable when that
// is set and not empty. Main thread, at start.
Settings ReadSettings();

struct DownloadSettings;
// The part of `settings` the download task needs.
DownloadSettings TaskSettings(const Settings& settings);
