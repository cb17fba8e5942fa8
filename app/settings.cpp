/*
 * Builds the program's Settings in layers: the build's defaults, then the environment, then
 * per-user paths where a user data directory is known. The order matters, because the last layer
 * only fills a registry directory or wine prefix that the first two left empty. An empty variable
 * counts as unset, so the environment can replace a default but not blank it. ProgramRunnerOf and
 * TaskSettings then copy out the parts that starting a program and downloading need.
 */
#include "app/settings.h"

#include <cstdlib>

#include "build_settings.h"
#include "download/download_task.h"
#include "platform/files.h"
#include "platform/user_data.h"

namespace {

constexpr int kMostConnections = 64;

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

void Override(const char* name, std::string& value) {
  const char* set = std::getenv(name);
  if (IsSet(set)) value = set;
}

// A whole number from 1 to kMostConnections; anything else keeps `value`.
void OverrideConnections(const char* text, int& value) {
  if (!IsSet(text)) return;
  const std::string digits = text;
  // Two digits at most keep atoi clear of overflow, and the digit test rules out signs and spaces.
  // "08" gives 8; "0" and "65" pass here but fail the range below; "100" is dropped at once.
  if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return;
  const int number = std::atoi(text);
  if (number >= 1 && number <= kMostConnections) value = number;
}

// Every byte is written as an escape, so the text may hold any byte.
std::string CompiledInTrustedCerts() {
  // The explicit length keeps zero bytes inside the text, and the - 1 leaves out the literal's
  // terminating null.
  return std::string(ORVANE_COMPILED_IN_TRUSTED_CERTS, sizeof(ORVANE_COMPILED_IN_TRUSTED_CERTS) - 1);
}

}  // namespace

// The first source that is there is used alone; certificates from two sources are never merged.
platform::TrustedCerts ChooseTrustedCerts(const char* variable, const std::string& compiledIn,
                                          const std::string& defaultFile) {
  if (IsSet(variable)) return platform::TrustedCerts::File(variable);
  if (!compiledIn.empty()) return platform::TrustedCerts::PemText(compiledIn);
  return platform::TrustedCerts::File(defaultFile);
}

Settings BuildDefaultSettings() {
  Settings settings;
  settings.manifestUrl = ORVANE_DEFAULT_MANIFEST_URL;
  settings.activityUrl = ORVANE_DEFAULT_ACTIVITY_URL;
  settings.siteUrl = ORVANE_DEFAULT_SITE_URL;
  settings.signingKey = ORVANE_DEFAULT_SIGNING_KEY;
  settings.trustedCerts = ChooseTrustedCerts(nullptr, CompiledInTrustedCerts(), ORVANE_DEFAULT_TRUSTED_CERTS);
  settings.timestampCerts = ORVANE_DEFAULT_TIMESTAMP_CERTS;
  settings.registryDir = ORVANE_DEFAULT_REGISTRY_DIR;
  settings.openCommand = ORVANE_DEFAULT_OPEN_COMMAND;
  settings.wine = ORVANE_DEFAULT_WINE;
  settings.winePrefix = ORVANE_DEFAULT_WINE_PREFIX;
  settings.manifestSignature = ORVANE_DEFAULT_MANIFEST_SIGNATURE;
  // The build's default passes the same check as the variable, so an unusable one leaves the
  // initial value of Settings in place.
  OverrideConnections(ORVANE_DEFAULT_CONNECTIONS, settings.connections);
  return settings;
}

Settings ReadSettings() {
  Settings settings = BuildDefaultSettings();
  Override("ORVANE_MANIFEST_URL", settings.manifestUrl);
  Override("ORVANE_ACTIVITY_URL", settings.activityUrl);
  Override("ORVANE_SITE_URL", settings.siteUrl);
  Override("ORVANE_SIGNING_KEY", settings.signingKey);
  // Chosen afresh instead of through Override, because the variable names a file and must win over
  // the compiled-in text as well.
  settings.trustedCerts = ChooseTrustedCerts(std::getenv("ORVANE_TRUSTED_CERTS"), CompiledInTrustedCerts(),
                                             ORVANE_DEFAULT_TRUSTED_CERTS);
  Override("ORVANE_TIMESTAMP_CERTS", settings.timestampCerts);
  Override("ORVANE_REGISTRY_DIR", settings.registryDir);
  Override("ORVANE_OPEN_COMMAND", settings.openCommand);
  Override("ORVANE_WINE", settings.wine);
  Override("ORVANE_WINE_PREFIX", settings.winePrefix);
  Override("ORVANE_MANIFEST_SIGNATURE", settings.manifestSignature);
  OverrideConnections(std::getenv("ORVANE_CONNECTIONS"), settings.connections);
  const std::string data = platform::UserDataDirectory();
  if (!data.empty()) {
    // The player's own: nothing here needs rights the player lacks.
    const std::string ours = data + platform::kPathSeparator + "orvane" + platform::kPathSeparator;
    // The bare name has to be saved before the next line puts the user's directory in front of it.
    settings.oldUidFile = settings.uidFile;
    settings.uidFile = ours + settings.uidFile;
    // Only fills a gap: a path from the build or the environment stays as it is.
    if (settings.registryDir.empty()) settings.registryDir = ours + "registry";
    if (settings.winePrefix.empty()) settings.winePrefix = ours + "wine";
  }
  return settings;
}

// The values are matched by position, so their order must follow the fields of ProgramRunner.
platform::ProgramRunner ProgramRunnerOf(const Settings& settings) {
  return platform::ProgramRunner{settings.openCommand, settings.wine, settings.winePrefix};
}

// A setting not copied here does not reach the download task, so a new one it needs must be added.
DownloadSettings TaskSettings(const Settings& settings) {
  DownloadSettings task;
  task.manifestUrl = settings.manifestUrl;
  task.activityUrl = settings.activityUrl;
  task.siteUrl = settings.siteUrl;
  task.openSiteOnFailure = settings.openSiteOnFailure;
  task.openCommand = settings.openCommand;
  task.trustedCerts = settings.trustedCerts;
  // A misspelt setting fails closed.
  task.manifestSignatureRequired = settings.manifestSignature != "optional";
  task.traceManifestFetch = settings.traceManifestFetch;
  task.connections = settings.connections;
  return task;
}
