/*
 * Supplies what a downloader test needs: the entries of a small game archive with a signed
 * launcher, the file time those entries should unpack to, and the environment that points the
 * program at the test's server and sandbox.
 */
#include "tests/support/game_archive.h"

#include <ctime>

#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"

namespace testing_support {

const char* const kStandInWine = ORVANE_SOURCE_DIR "/tests/support/stand-in-wine/bin/wine";

std::string SignedLauncher(const std::string& scratchDir) {
  return MinimalPeSignedBy(scratchDir, &Certs().signer);
}

// The 100 bytes taken off the music file come back as readme.txt, so 1000 gives 500 + 400 + 100.
// `gameBytes` must be at least 200, since the unsigned subtraction would wrap below that.
std::vector<ZipEntrySpec> GameEntries(const std::string& scratchDir, std::size_t gameBytes) {
  std::vector<ZipEntrySpec> entries;
  entries.push_back({"RODudirade.exe", SignedLauncher(scratchDir)});
  entries.push_back({"data/", ""});
  entries.push_back({"data/maps/level1.bin", RandomBytes(gameBytes / 2, 11)});
  entries.push_back({"data/sound/music.bin", RandomBytes(gameBytes / 2 - 100, 12)});
  entries.push_back({"readme.txt", std::string(100, 'r')});
  return entries;
}

long long FixtureFileTime() {
  std::tm local{};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 6 - 1;
  local.tm_mday = 15;
  local.tm_hour = 10;
  local.tm_min = 20;
  local.tm_sec = 30;
  // -1 lets mktime work out from the time zone whether daylight saving applies, so the result
  // matches local time wherever the test runs.
  local.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&local));
}

std::map<std::string, std::string> ProgramEnvironment(const std::string& serverUrl,
                                                      const std::string& sandbox) {
  // Variables such as XDG_DATA_HOME are set beside HOME because a value inherited from the
  // developer's session would otherwise win over the one derived from HOME.
  return {
      {"ORVANE_MANIFEST_URL", serverUrl + "/JWDownload.txt"},
      {"ORVANE_ACTIVITY_URL", serverUrl},
      {"ORVANE_TRUSTED_CERTS", Certs().caCert},
      {"ORVANE_REGISTRY_DIR", sandbox + "/registry"},
      {"ORVANE_OPEN_COMMAND", sandbox + "/open.sh"},
      {"ORVANE_WINE", kStandInWine},
      {"STAND_IN_OPENER", sandbox + "/open.sh"},
      {"ORVANE_WINE_PREFIX", sandbox + "/prefix"},
      {"XDG_DESKTOP_DIR", sandbox + "/Desktop"},
      {"HOME", sandbox + "/home"},
      {"XDG_DATA_HOME", sandbox + "/home/.local/share"},
      {"XDG_RUNTIME_DIR", sandbox + "/run"},
      {"LC_ALL", "C.UTF-8"},
      {"LANGUAGE", ""},
  };
}

}  // namespace testing_support
