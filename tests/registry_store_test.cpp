/*
 * Checks the registry store that lives on disk and the install folder records kept in it. Each
 * test has its own sandbox and puts the store's root somewhere inside it. Values go in through the
 * record functions and are then looked at as plain files, since a key is a folder below the root
 * and a value is a file in that folder. Failed writes are checked for what they leave behind, and
 * lookups for the order in which remembered folders are offered.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "install/install_dir_record.h"
#include "platform/registry_store.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

// Spaces and multi-byte characters are included, so the size checks count bytes and not
// characters.
const std::string kInstallDir = "/home/玩家/My Games/Orvane2国际版";

// The value's place and why, for the message's second line.
bool Record(const std::string& root, const std::string& installDir, std::string* error = nullptr) {
  std::string said;
  const bool written = RecordInstallDir(root, installDir, said);
  if (error != nullptr) *error = said;
  // Checked on every call: success must leave the message empty, and failure must fill it.
  EXPECT_EQ(written, said.empty()) << said;
  return written;
}

class RegistryStore : public ::testing::Test {
 protected:
  // The expected place is written out instead of built from kInstallHive and kInstallKey, so a
  // change to either constant shows up as a failure.
  std::string KeyDir(const std::string& root) const {
    return root + "/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn";
  }
  Sandbox box_;
};

TEST_F(RegistryStore, WritesTheTextWithItsTerminatingZero) {
  const std::string root = box_ / "machine/registry";  // created when missing
  ASSERT_TRUE(Record(root, kInstallDir));

  const std::string stored = ReadFile(KeyDir(root) + "/InstallDir");
  EXPECT_EQ(stored.size(), kInstallDir.size() + 1);
  // The zero is added by count, because appending the literal "\0" would add nothing. Reading
  // through RegistryKey below must return that zero as well.
  EXPECT_EQ(stored, kInstallDir + std::string(1, '\0'));

  platform::RegistryKey key(root, kInstallHive, kInstallKey);
  std::string data;
  ASSERT_TRUE(key.ReadData(kInstallDirValue, data));
  EXPECT_EQ(data, stored);
}

TEST_F(RegistryStore, ReplacesTheValueWholeAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(Record(box_ / "reg", kInstallDir));
  ASSERT_TRUE(Record(box_ / "reg", "/opt/g"));
  // Seven bytes are the six of /opt/g and the zero; without the length the string would stop
  // before it.
  EXPECT_EQ(ReadFile(KeyDir(box_ / "reg") + "/InstallDir"), std::string("/opt/g\0", 7));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(KeyDir(box_ / "reg"))) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(RegistryStore, UnwritableRootWritesNothing) {
  // A regular file where a directory should be stops root as well as users.
  WriteFile(box_ / "plain-file", "x");
  std::string error;
  EXPECT_FALSE(Record(box_ / "plain-file/registry", kInstallDir, &error));
  EXPECT_EQ(ReadFile(box_ / "plain-file"), "x");
  EXPECT_NE(error.find(box_ / "plain-file/registry/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir"),
            std::string::npos)
      << error;
}

TEST_F(RegistryStore, FailedWriteKeepsWhatWasThere) {
  // A directory in the value's place cannot be replaced by a file.
  const std::string root = box_ / "reg";
  fs::create_directories(KeyDir(root) + "/InstallDir");
  EXPECT_FALSE(Record(root, kInstallDir));
  EXPECT_TRUE(fs::is_directory(KeyDir(root) + "/InstallDir"));
  // The one entry is the directory itself, so a failed replacement must also remove any temporary
  // file.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(KeyDir(root))) ++entries;
  EXPECT_EQ(entries, 1);
}

// The folder the field starts with: the last Start's, else the recorded
// game's, and only while it is there.
TEST_F(RegistryStore, RemembersTheFolderOfTheLastStartElseTheGames) {
  const std::string root = box_ / "reg";
  EXPECT_EQ(RememberedDirectory(root), "");
  EXPECT_FALSE(fs::exists(root)) << "looking made the store";

  const std::string games = box_ / "我的 游戏";
  fs::create_directories(games + "/Orvane2国际版");
  ASSERT_TRUE(Record(root, games + "/Orvane2国际版"));
  EXPECT_EQ(RecordedInstallDir(root), games + "/Orvane2国际版");
  // What is offered is the parent of the recorded game folder, not the game folder itself.
  EXPECT_EQ(RememberedDirectory(root), games);

  const std::string chosen = box_ / "elsewhere";
  fs::create_directories(chosen);
  ASSERT_TRUE(RecordChosenDirectory(root, chosen));
  EXPECT_EQ(RememberedDirectory(root), chosen);

  // A folder taken away since is not offered.
  fs::remove_all(chosen);
  // With the chosen folder gone, the lookup falls back to the recorded game's parent, and to
  // nothing once that is gone too.
  EXPECT_EQ(RememberedDirectory(root), games);
  fs::remove_all(games);
  EXPECT_EQ(RememberedDirectory(root), "");
}

TEST_F(RegistryStore, KeyPathsCannotLeaveTheStore) {
  const std::string root = box_ / "reg";
  // Climbing with "..", forward slashes, an empty part in the middle, an empty path and a trailing
  // backslash are each refused when the key is opened.
  for (const char* path : {"Software\\..\\..\\..\\escape", "Software/Quillmark", "Software\\\\x",
                           "", "Software\\"}) {
    EXPECT_FALSE(platform::RegistryKey(root, kInstallHive, path).ok()) << path;
  }
  platform::RegistryKey key(root, kInstallHive, kInstallKey);
  ASSERT_TRUE(key.ok());
  // The key itself is good here, so it is the value's name that has to be refused: it becomes a
  // file name in the key's folder.
  EXPECT_FALSE(key.SetString("../escape", "x"));
  EXPECT_FALSE(fs::exists(box_ / "escape"));
}

}  // namespace
