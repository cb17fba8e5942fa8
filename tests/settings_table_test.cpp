// The table of settings is the one place a setting is described: the build
// cache, the reader, the manual page and the README must name the same ones,
// and a player's package is not made without the publisher's own.
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/settings_table.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

using testing_support::ReadFile;

std::string Source(const std::string& path) { return ReadFile(std::string(ORVANE_SOURCE_DIR) + "/" + path); }

std::set<std::string> RowNames(const std::string& prefix) {
  std::set<std::string> names;
  for (const SettingRow& row : SettingRows()) {
    if (std::string(row.name).rfind(prefix, 0) == 0) names.insert(row.name);
  }
  return names;
}

TEST(SettingsTableTest, TheBuildCacheHoldsEveryRowAndNothingElse) {
  const std::string cmake = Source("cmake/Settings.cmake");
  std::set<std::string> cached;
  const std::regex entry(R"(set\((ORVANE_[A-Z_]+) [^\n]*CACHE)");
  for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), entry); it != std::sregex_iterator(); ++it) {
    cached.insert((*it)[1]);
  }
  // Compiled in, and so a build setting with no variable at run time.
  cached.erase("ORVANE_TRUSTED_CERTS_PEM");
  EXPECT_EQ(cached, RowNames("ORVANE_"));
}

TEST(SettingsTableTest, TheManualPageAndTheReadmeDescribeEveryRow) {
  const std::string manual = Source("packaging/orvane-downloader.1.in");
  const std::string environment = manual.substr(manual.find(".SH ENVIRONMENT"));
  const std::string readme = Source("README.md");
  for (const SettingRow& row : SettingRows()) {
    EXPECT_NE(environment.find(std::string(".B ") + row.name + "\n"), std::string::npos) << row.name;
    EXPECT_NE(readme.find(std::string("| `") + row.name + "` |"), std::string::npos) << row.name;
  }
}

// Each ORVANE_ row is read from the environment: a valid value set there
// replaces the build's default.
TEST(SettingsTableTest, TheReaderTakesEveryRowFromTheEnvironment) {
  const std::map<std::string, std::pair<std::string, std::function<std::string(const Settings&)>>> reads{
      {"ORVANE_MANIFEST_URL", {"http://127.0.0.1:1/m.txt", [](const Settings& s) { return s.manifestUrl; }}},
      {"ORVANE_MANIFEST_SIGNATURE", {"required", [](const Settings& s) { return s.manifestSignature; }}},
      {"ORVANE_ACTIVITY_URL", {"http://127.0.0.1:2", [](const Settings& s) { return s.activityUrl; }}},
      {"ORVANE_SITE_URL", {"http://127.0.0.1:3/", [](const Settings& s) { return s.siteUrl; }}},
      {"ORVANE_SIGNING_KEY", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", [](const Settings& s) { return s.signingKey; }}},
      {"ORVANE_TRUSTED_CERTS", {"/x/certs.pem", [](const Settings& s) { return s.trustedCerts.value; }}},
      {"ORVANE_TIMESTAMP_CERTS", {"/x/tsa.pem", [](const Settings& s) { return s.timestampCerts; }}},
      {"ORVANE_REGISTRY_DIR", {"/x/registry", [](const Settings& s) { return s.registryDir; }}},
      {"ORVANE_OPEN_COMMAND", {"/x/open --new", [](const Settings& s) { return s.openCommand; }}},
      {"ORVANE_WINE", {"/x/wine", [](const Settings& s) { return s.wine; }}},
      {"ORVANE_WINE_PREFIX", {"/x/prefix", [](const Settings& s) { return s.winePrefix; }}},
      {"ORVANE_CONNECTIONS", {"7", [](const Settings& s) { return std::to_string(s.connections); }}},
  };
  std::set<std::string> checked;
  for (const auto& [name, read] : reads) checked.insert(name);
  EXPECT_EQ(checked, RowNames("ORVANE_")) << "a row without a reader, or a reader without a row";
  for (const auto& [name, read] : reads) {
    testing_support::ScopedEnv set(name, read.first);
    EXPECT_EQ(read.second(ReadSettings()), read.first) << name;
  }
}

// A player is no administrator: what the program writes for them lies in
// their own data folder unless the build names another place.
TEST(SettingsTableTest, TheRecordAndThePrefixAreThePlayersOwnByDefault) {
  testing_support::ScopedEnv data("XDG_DATA_HOME", "/home/player/.data");
  testing_support::ScopedEnv registry("ORVANE_REGISTRY_DIR", "");
  testing_support::ScopedEnv prefix("ORVANE_WINE_PREFIX", "");
  const Settings settings = ReadSettings();
  if (BuildDefaultSettings().registryDir.empty()) {
    EXPECT_EQ(settings.registryDir, "/home/player/.data/orvane/registry");
  }
  if (BuildDefaultSettings().winePrefix.empty()) {
    EXPECT_EQ(settings.winePrefix, "/home/player/.data/orvane/wine");
  }
}

struct PackageCase {
  const char* name;
  const char* arguments;
  const char* missing;  // named in the refusal
};

void PrintTo(const PackageCase& c, std::ostream* out) { *out << c.name; }

class PackageRefusal : public ::testing::TestWithParam<PackageCase> {};

// Refused before anything is installed or built: the check comes first.
TEST_P(PackageRefusal, StopsWithoutThePublishersAddressAndCertificates) {
  testing_support::Sandbox sandbox;
  const std::string err = sandbox / "err";
  const std::string command = std::string(ORVANE_SOURCE_DIR) + "/scripts/package " + GetParam().arguments +
                              " >/dev/null 2>'" + err + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string said = ReadFile(err);
  EXPECT_NE(said.find(GetParam().missing), std::string::npos) << said;
  EXPECT_NE(said.find("scripts/package --demo"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackageRefusal,
    ::testing::Values(PackageCase{"nothing", "", "-DORVANE_MANIFEST_URL="},
                      PackageCase{"no_certificates", "-DORVANE_MANIFEST_URL=https://dl.example.net/JWDownload.txt",
                                  "-DORVANE_TRUSTED_CERTS_PEM="},
                      PackageCase{"no_address", "-DORVANE_TRUSTED_CERTS_PEM=/x/ca.pem", "-DORVANE_MANIFEST_URL="}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
