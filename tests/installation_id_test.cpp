#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "report/installation_id.h"
#include "tests/support/planted_file.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PlantedFile;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The identifier file lives in the current directory, so every test runs in
// a directory of its own and returns to where it started.
class InstallationIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(sandbox_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  std::string UidFile() const { return sandbox_ / "dare"; }

  testing_support::Sandbox sandbox_;
  fs::path previous_;
};

bool IsGuidText(const std::string& uid) {
  static const std::regex shape(
      "[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return std::regex_match(uid, shape);
}

TEST_F(InstallationIdTest, FirstRunStoresMaskedIdentifierThatLaterRunsReuse) {
  const std::string uid = LoadOrCreateUid("dare", "");
  EXPECT_TRUE(IsGuidText(uid)) << uid;
  const std::string stored = ReadFile(UidFile());
  ASSERT_EQ(stored.size(), 36u);
  EXPECT_NE(stored, uid);
  EXPECT_EQ(MaskUidText(stored), uid);
  const auto writtenAt = fs::last_write_time(UidFile());

  EXPECT_EQ(LoadOrCreateUid("dare", ""), uid);
  EXPECT_EQ(ReadFile(UidFile()), stored);
  EXPECT_EQ(fs::last_write_time(UidFile()), writtenAt);

  // Another starting directory is another installation.
  fs::create_directory(sandbox_ / "elsewhere");
  fs::current_path(sandbox_ / "elsewhere");
  const std::string other = LoadOrCreateUid("dare", "");
  EXPECT_TRUE(IsGuidText(other)) << other;
  EXPECT_NE(other, uid);
}

// A stored identifier byte that masked to zero would cut the identifier short.
TEST(UidMaskTest, NoIdentifierCharacterMasksToZeroAndMaskingTwiceRestores) {
  const std::string characters = "0123456789ABCDEFabcdef-";
  const std::string masked = MaskUidText(characters);
  ASSERT_EQ(masked.size(), characters.size());
  EXPECT_EQ(masked.find('\0'), std::string::npos);
  for (std::size_t i = 0; i < characters.size(); ++i) EXPECT_NE(masked[i], characters[i]);
  EXPECT_EQ(MaskUidText(masked), characters);
}

struct StoredCase {
  const char* name;
  std::string stored;  // the file's bytes
  std::string uid;     // the identifier read from them
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

std::string Repeat(const std::string& text, std::size_t size) {
  std::string out;
  while (out.size() < size) out += text;
  return out.substr(0, size);
}

class StoredUidTest : public InstallationIdTest,
                      public ::testing::WithParamInterface<StoredCase> {};

// Whatever the file holds is taken as it comes and never rewritten.
TEST_P(StoredUidTest, ReadsStoredBytesWithoutRepairing) {
  const StoredCase& c = GetParam();
  WriteFile(UidFile(), c.stored);
  EXPECT_EQ(LoadOrCreateUid("dare", ""), c.uid);
  EXPECT_EQ(ReadFile(UidFile()), c.stored);
}

const std::string kLong = Repeat("0123456789ABCDEF-", 200);

INSTANTIATE_TEST_SUITE_P(
    Contents, StoredUidTest,
    ::testing::Values(
        StoredCase{"empty", "", ""},
        StoredCase{"first127Of200", MaskUidText(kLong), kLong.substr(0, 127)},
        StoredCase{"zeroByteEnds", MaskUidText("ABC") + std::string(1, '\0') + MaskUidText("DEF"),
                   "ABC"},
        StoredCase{"notAGuid", MaskUidText("hello world"), "hello world"}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// Ways a directory refuses to hold the file, even to root.
struct UnwritableCase {
  const char* name;
  std::function<void(const fs::path& sandbox)> prepare;  // runs in the sandbox
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class UnwritableDirTest : public InstallationIdTest,
                          public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableDirTest, EveryRunGetsAFreshIdentifierAndNothingIsStored) {
  GetParam().prepare(sandbox_.path());
  const std::string first = LoadOrCreateUid("dare", "");
  const std::string second = LoadOrCreateUid("dare", "");
  EXPECT_TRUE(IsGuidText(first)) << first;
  EXPECT_TRUE(IsGuidText(second)) << second;
  EXPECT_NE(first, second);
  EXPECT_FALSE(fs::is_regular_file(UidFile()));
  EXPECT_FALSE(fs::exists(sandbox_ / "gone"));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, UnwritableDirTest,
    ::testing::Values(
        // No file can be created in a directory that was removed.
        UnwritableCase{"currentDirectoryRemoved",
                       [](const fs::path& sandbox) {
                         fs::create_directory(sandbox / "gone");
                         fs::current_path(sandbox / "gone");
                         fs::remove(sandbox / "gone");
                       }},
        // A directory in the file's place can be neither read nor replaced.
        UnwritableCase{"nameTakenByDirectory",
                       [](const fs::path& sandbox) { fs::create_directory(sandbox / "dare"); }}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) {
      return std::string(info.param.name);
    });

// Under the name "dare", in a current directory others may write to (as /tmp
// is), something that is not a file of the user's own. It is neither read nor
// written, nor followed: what it leads to stays as it was.
struct PlantedCase {
  const char* name;
  PlantedFile::Kind kind;
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

class PlantedUidTest : public InstallationIdTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedUidTest, IsNeitherReadNorWrittenThrough) {
  const std::string theirs = "01234567-89AB-cdef-0123-456789ABCDEF";
  const PlantedFile planted(GetParam().kind, UidFile(), sandbox_ / "elsewhere.txt",
                                             MaskUidText(theirs));
  if (!planted.made()) GTEST_SKIP() << "only root can give a file to another user";

  const std::string first = LoadOrCreateUid("dare", "");
  const std::string second = LoadOrCreateUid("dare", "");

  EXPECT_TRUE(IsGuidText(first)) << first;
  EXPECT_NE(first, theirs);
  EXPECT_NE(first, second);
  EXPECT_TRUE(planted.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedUidTest,
    ::testing::Values(PlantedCase{"linkToAFile", PlantedFile::kLinkToFile},
                      PlantedCase{"linkToNothing", PlantedFile::kLinkToNothing},
                      PlantedCase{"otherUsersFile", PlantedFile::kOtherUsersFile},
                      PlantedCase{"fifo", PlantedFile::kFifo}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Kept in the user's data folder, made when missing; a "dare" that an older
// version left in the starting folder is moved there, so the identifier
// stays, and is not read again once moved.
TEST_F(InstallationIdTest, AnOldFileInTheStartingFolderIsMovedToTheDataFolder) {
  const std::string kept = sandbox_ / "data/orvane/dare";
  const std::string old = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  WriteFile(UidFile(), MaskUidText(old));
  EXPECT_EQ(LoadOrCreateUid(kept, "dare"), old);
  EXPECT_EQ(ReadFile(kept), MaskUidText(old));
  EXPECT_FALSE(fs::exists(UidFile()));

  // Another starting folder is the same installation now.
  fs::create_directory(sandbox_ / "elsewhere");
  fs::current_path(sandbox_ / "elsewhere");
  WriteFile(sandbox_ / "elsewhere/dare", MaskUidText("11111111-2222-3333-4444-555555555555"));
  EXPECT_EQ(LoadOrCreateUid(kept, "dare"), old);
  EXPECT_TRUE(fs::exists(sandbox_ / "elsewhere/dare"));
}

TEST_F(InstallationIdTest, WithoutAnOldFileANewIdentifierIsKeptInTheDataFolder) {
  const std::string kept = sandbox_ / "data/orvane/dare";
  const std::string uid = LoadOrCreateUid(kept, "dare");
  EXPECT_TRUE(IsGuidText(uid)) << uid;
  EXPECT_EQ(MaskUidText(ReadFile(kept)), uid);
  EXPECT_FALSE(fs::exists(UidFile()));
  EXPECT_EQ(LoadOrCreateUid(kept, "dare"), uid);
}

}  // namespace
