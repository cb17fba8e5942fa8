/*
 * Builds one table of setting descriptions on first request and gives every caller the same
 * read-only copy. The defaults come from the build's macros, not from the environment, so an
 * override in force does not show here. Where an empty macro means that the program picks the
 * value itself, the row carries text such as $XDG_DATA_HOME/orvane/registry, left unexpanded for
 * the reader. The ranges are descriptions too: no value is checked against them here.
 */
#include "app/settings_table.h"

#include "build_settings.h"
#include "platform/translation.h"

namespace {

// An empty build default stands for what the program puts in its place.
const char* Or(const char* value, const char* instead) { return *value != '\0' ? value : instead; }

// Certificates count as compiled in when the macro's literal holds more than its terminating null:
// "" has sizeof 1, a single character gives 2. This needs a literal or an array, as sizeof on a
// pointer would exceed 1 whatever it points to.
std::vector<SettingRow> MakeRows() {
  // The signing key is a secret of the build: its value is never printed.
  const bool certsCompiledIn = sizeof(ORVANE_COMPILED_IN_TRUSTED_CERTS) > 1;
  // Fields are filled by position, and all four take text, so two swapped strings still compile.
  // An empty ORVANE_WINE default is shown as "wine", while an empty ORVANE_TIMESTAMP_CERTS stays
  // empty because there it means none.
  return {
      {"ORVANE_MANIFEST_URL", ORVANE_DEFAULT_MANIFEST_URL, N_("an http or https address"),
       N_("the manifest (JWDownload.txt) that names the file to download")},
      {"ORVANE_MANIFEST_SIGNATURE", ORVANE_DEFAULT_MANIFEST_SIGNATURE, N_("required or optional"),
       N_("required refuses a manifest without a valid signature at its address + .p7s, or without size= and "
          "sha256=; optional accepts one without (never an invalid one); the default is required when trusted "
          "certificates are compiled in")},
      {"ORVANE_ACTIVITY_URL", ORVANE_DEFAULT_ACTIVITY_URL, N_("scheme://host[:port], no trailing /"),
       N_("the activity service: its page is shown in the window and progress is reported to it")},
      {"ORVANE_SITE_URL", ORVANE_DEFAULT_SITE_URL, N_("an http or https address"),
       N_("the official web site, opened in the window when the file cannot be reached")},
      {"ORVANE_SIGNING_KEY", N_("(set at build time, not shown)"), N_("32 uppercase letters and digits"),
       N_("the key shared with the activity service")},
      {"ORVANE_TRUSTED_CERTS", certsCompiledIn ? N_("(compiled in)") : ORVANE_DEFAULT_TRUSTED_CERTS, N_("a PEM file"),
       N_("the certificates that manifests, installers and launchers must be signed under")},
      {"ORVANE_TIMESTAMP_CERTS", ORVANE_DEFAULT_TIMESTAMP_CERTS, N_("a PEM file, or empty"),
       N_("timestamp authorities trusted besides ORVANE_TRUSTED_CERTS")},
      {"ORVANE_REGISTRY_DIR", Or(ORVANE_DEFAULT_REGISTRY_DIR, "$XDG_DATA_HOME/orvane/registry"), N_("a directory"),
       N_("where the install directory (InstallDir) and the folder of the last Start are recorded")},
      {"ORVANE_OPEN_COMMAND", ORVANE_DEFAULT_OPEN_COMMAND, N_("a program and fixed arguments"),
       N_("the program that opens web addresses, and a launcher or installer that is no Windows program")},
      {"ORVANE_WINE", Or(ORVANE_DEFAULT_WINE, "wine"), N_("a program's path or name"),
       N_("what runs the game's Windows programs (the launcher, an installer)")},
      {"ORVANE_WINE_PREFIX", Or(ORVANE_DEFAULT_WINE_PREFIX, "$XDG_DATA_HOME/orvane/wine"), N_("a directory"),
       N_("the wine prefix the game's Windows programs run in, made on first use; InstallDir is recorded in its "
          "registry too")},
      {"ORVANE_CONNECTIONS", ORVANE_DEFAULT_CONNECTIONS, N_("1 to 64"), N_("connections at most for one file")},
      {"XDG_DATA_HOME", "$HOME/.local/share", N_("an absolute directory"),
       N_("where the installation identifier is kept, in orvane/dare, and by default the install record and the "
          "wine prefix")},
      {"XDG_DESKTOP_DIR", N_("from user-dirs.dirs, else $HOME/Desktop"), N_("an absolute directory"),
       N_("where the game's shortcut is put")},
  };
}

}  // namespace

const std::vector<SettingRow>& SettingRows() {
  // Initialization of a local static runs once even when several threads make the first call
  // together; afterwards the rows are only read, so no lock is needed.
  static const std::vector<SettingRow> rows = MakeRows();
  return rows;
}
