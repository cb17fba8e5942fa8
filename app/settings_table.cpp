#include "app/settings_table.h"

#include "build_settings.h"

namespace {

std::vector<SettingRow> MakeRows() {
  // The signing key is a secret of the build: its value is never printed.
  const bool certsCompiledIn = sizeof(ORVANE_COMPILED_IN_TRUSTED_CERTS) > 1;
  return {
      {"ORVANE_MANIFEST_URL", ORVANE_DEFAULT_MANIFEST_URL, "an http or https address",
       "the manifest (JWDownload.txt) that names the file to download"},
      {"ORVANE_MANIFEST_SIGNATURE", ORVANE_DEFAULT_MANIFEST_SIGNATURE, "required or optional",
       "required refuses a manifest without a valid signature at its address + .p7s, or without size= and "
       "sha256=; optional accepts one without (never an invalid one); the default is required when trusted "
       "certificates are compiled in"},
      {"ORVANE_ACTIVITY_URL", ORVANE_DEFAULT_ACTIVITY_URL, "scheme://host[:port], no trailing /",
       "the activity service: its page is shown in the window and progress is reported to it"},
      {"ORVANE_SITE_URL", ORVANE_DEFAULT_SITE_URL, "an http or https address",
       "the official web site, opened in the window when the file cannot be reached"},
      {"ORVANE_SIGNING_KEY", "(set at build time, not shown)", "32 uppercase letters and digits",
       "the key shared with the activity service"},
      {"ORVANE_TRUSTED_CERTS", certsCompiledIn ? "(compiled in)" : ORVANE_DEFAULT_TRUSTED_CERTS, "a PEM file",
       "the certificates that manifests, installers and launchers must be signed under"},
      {"ORVANE_TIMESTAMP_CERTS", ORVANE_DEFAULT_TIMESTAMP_CERTS, "a PEM file, or empty",
       "timestamp authorities trusted besides ORVANE_TRUSTED_CERTS"},
      {"ORVANE_REGISTRY_DIR", ORVANE_DEFAULT_REGISTRY_DIR, "a directory",
       "where the install directory is recorded (InstallDir)"},
      {"ORVANE_OPEN_COMMAND", ORVANE_DEFAULT_OPEN_COMMAND, "a program and fixed arguments",
       "the program that opens the launcher, the installer and web addresses"},
      {"ORVANE_CONNECTIONS", ORVANE_DEFAULT_CONNECTIONS, "1 to 64", "connections at most for one file"},
      {"XDG_DATA_HOME", "$HOME/.local/share", "an absolute directory",
       "where the installation identifier is kept, in orvane/dare"},
      {"XDG_DESKTOP_DIR", "from user-dirs.dirs, else $HOME/Desktop", "an absolute directory",
       "where the game's shortcut is put"},
  };
}

}  // namespace

const std::vector<SettingRow>& SettingRows() {
  static const std::vector<SettingRow> rows = MakeRows();
  return rows;
}
