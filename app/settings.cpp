#include "app/settings.h"

#include <cstdlib>

#include "build_settings.h"
#include "download/download_task.h"

namespace {

void Override(const char* name, std::string& value) {
  const char* set = std::getenv(name);
  if (set != nullptr && *set != '\0') value = set;
}

}  // namespace

Settings BuildDefaultSettings() {
  Settings settings;
  settings.manifestUrl = ORVANE_DEFAULT_MANIFEST_URL;
  settings.activityUrl = ORVANE_DEFAULT_ACTIVITY_URL;
  settings.siteUrl = ORVANE_DEFAULT_SITE_URL;
  settings.signingKey = ORVANE_DEFAULT_SIGNING_KEY;
  settings.trustedCerts = ORVANE_DEFAULT_TRUSTED_CERTS;
  settings.timestampCerts = ORVANE_DEFAULT_TIMESTAMP_CERTS;
  settings.registryDir = ORVANE_DEFAULT_REGISTRY_DIR;
  settings.openCommand = ORVANE_DEFAULT_OPEN_COMMAND;
  return settings;
}

Settings ReadSettings() {
  Settings settings = BuildDefaultSettings();
  Override("ORVANE_MANIFEST_URL", settings.manifestUrl);
  Override("ORVANE_ACTIVITY_URL", settings.activityUrl);
  Override("ORVANE_SITE_URL", settings.siteUrl);
  Override("ORVANE_SIGNING_KEY", settings.signingKey);
  Override("ORVANE_TRUSTED_CERTS", settings.trustedCerts);
  Override("ORVANE_TIMESTAMP_CERTS", settings.timestampCerts);
  Override("ORVANE_REGISTRY_DIR", settings.registryDir);
  Override("ORVANE_OPEN_COMMAND", settings.openCommand);
  return settings;
}

DownloadSettings TaskSettings(const Settings& settings) {
  DownloadSettings task;
  task.manifestUrl = settings.manifestUrl;
  task.activityUrl = settings.activityUrl;
  task.siteUrl = settings.siteUrl;
  task.openCommand = settings.openCommand;
  return task;
}
