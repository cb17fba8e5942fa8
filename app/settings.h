// The operator's settings: each has a default fixed by the build and can be
// overridden by an environment variable of the same name. main reads them
// once, before any window or worker exists, and hands each part of the
// program the values it needs; nothing below app/ reads the environment.
#pragma once

#include <string>

#include "platform/code_signature.h"
#include "platform/program_runner.h"

struct Settings {
  std::string manifestUrl;   // ORVANE_MANIFEST_URL
  std::string activityUrl;   // ORVANE_ACTIVITY_URL, scheme://host[:port] without a trailing '/'
  std::string siteUrl;       // ORVANE_SITE_URL
  std::string signingKey;    // ORVANE_SIGNING_KEY: a secret, never log or show it
  platform::TrustedCerts trustedCerts;  // see ChooseTrustedCerts
  std::string timestampCerts;  // ORVANE_TIMESTAMP_CERTS; empty: trustedCerts alone vouch for timestamps
  // ORVANE_REGISTRY_DIR; empty in the build's defaults, where ReadSettings
  // puts it in the player's data folder.
  std::string registryDir;
  std::string openCommand;   // ORVANE_OPEN_COMMAND
  std::string wine;          // ORVANE_WINE; empty: "wine" on PATH
  // ORVANE_WINE_PREFIX; empty in the build's defaults, where ReadSettings puts
  // it in the player's data folder.
  std::string winePrefix;
  // ORVANE_MANIFEST_SIGNATURE: "optional" accepts a manifest without a
  // signature; any other value, "required" included, refuses it.
  std::string manifestSignature;
  // ORVANE_CONNECTIONS: connections at most for one file, 1 to 64; any other
  // value leaves the build's default.
  int connections = 16;
  // From the command line, not the environment: main sets them. libcurl's
  // trace of the manifest fetch on standard error, only with --verbose.
  bool traceManifestFetch = false;
  // The installation identifier's file, and where older versions kept it (the
  // folder the program started in), moved from there once. The build's
  // defaults keep it in the current folder; ReadSettings puts it in the
  // user's data folder (XDG_DATA_HOME).
  std::string uidFile = "dare";
  std::string oldUidFile;
  // Whether the web site is opened when the file cannot be fetched: not from
  // a terminal, where the address is printed instead.
  bool openSiteOnFailure = true;
  // The directory field's first text (--dir); empty: the current directory.
  std::string startDirectory;
};

// The certificates to trust: the PEM file named by ORVANE_TRUSTED_CERTS when
// `variable`, its value (null when unset), is not empty; else the PEM text
// `compiledIn` when the build embedded any (ORVANE_TRUSTED_CERTS_PEM); else
// the build's default file `defaultFile`. Any thread.
platform::TrustedCerts ChooseTrustedCerts(const char* variable, const std::string& compiledIn,
                                          const std::string& defaultFile);

// The build's defaults alone.
Settings BuildDefaultSettings();

// The build's defaults, each replaced by its environment variable when that
// is set and not empty. Main thread, at start.
Settings ReadSettings();

// How the programs the downloader fetched are started.
platform::ProgramRunner ProgramRunnerOf(const Settings& settings);

struct DownloadSettings;
// The part of `settings` the download task needs.
DownloadSettings TaskSettings(const Settings& settings);
