// Execute permission from entries made on Unix: the execute bits of the
// recorded mode reach the written file, as far as the file may be read;
// nothing else of the mode does (set-user-ID, set-group-ID, sticky, write for
// group and other), and entries from other systems or of other file types
// give none.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/extract_run.h"
#include "tests/support/raw_zip.h"
#include "tests/support/sandbox.h"

using testing_support::Sandbox;

namespace {

namespace fs = std::filesystem;

struct ModeCase {
  const char* label;
  std::uint16_t versionMadeBy;
  std::uint32_t recordedMode;
  mode_t existingMode;  // of a file already there; 0: none
  mode_t expectedMode;  // under the umask 022
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.label; }

// The umask for one test, restored after it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

class ExtractModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ExtractModeTest, OnlyExecuteBitsAreTaken) {
  const ModeCase& c = GetParam();
  ScopedUmask umask(022);
  Sandbox sandbox;
  fs::create_directory(sandbox / "game");
  const std::string out = sandbox / "game/tool";
  if (c.existingMode != 0) {
    testing_support::WriteFile(out, "old");
    ASSERT_EQ(::chmod(out.c_str(), c.existingMode), 0);
  }
  testing_support::RawZipEntry entry{"tool", "#!/bin/sh\necho started\n"};
  entry.versionMadeBy = c.versionMadeBy;
  entry.externalAttributes = c.recordedMode << 16;
  testing_support::WriteFile(sandbox / "game/client.zip", testing_support::BuildRawZip({entry}));

  const auto run = testing_support::RunExtraction(sandbox / "game/client.zip");
  ASSERT_TRUE(run.whole) << run.printed;
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, c.expectedMode) << std::oct << (info.st_mode & 07777);
}

constexpr std::uint16_t kUnix = testing_support::kMadeOnUnix;
constexpr std::uint16_t kDos = 20;

INSTANTIATE_TEST_SUITE_P(
    Modes, ExtractModeTest,
    ::testing::Values(ModeCase{"Executable", kUnix, 0100755, 0, 0755},
                      ModeCase{"OwnerOnly", kUnix, 0100744, 0, 0744},
                      ModeCase{"SetUserIdWorldWritable", kUnix, 0104777, 0, 0755},
                      ModeCase{"SetGroupIdSticky", kUnix, 0103775, 0, 0755},
                      ModeCase{"NotExecutable", kUnix, 0100644, 0, 0644},
                      ModeCase{"WithoutFileType", kUnix, 0755, 0, 0755},
                      ModeCase{"SymbolicLink", kUnix, 0120777, 0, 0644},
                      ModeCase{"MadeOnDos", kDos, 0100755, 0, 0644},
                      // An existing file is replaced, not written through: it keeps none of its mode.
                      ModeCase{"ExistingOwnerOnlyFile", kUnix, 0100755, 0600, 0755},
                      ModeCase{"ExistingSetUserIdFile", kUnix, 0100755, 04644, 0755}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.label); });

// Whatever the umask, nothing is made more open than 0644 for files and
// 0755 for folders; the execute bits an entry records come on top.
TEST(ExtractModeTest, NothingIsMadeWritableByOthersUnderAnOpenUmask) {
  ScopedUmask umask(0);
  Sandbox sandbox;
  fs::create_directory(sandbox / "game");
  std::vector<testing_support::RawZipEntry> entries = {
      {"plain.txt", "text"}, {"tool", "#!/bin/sh\n"}, {"listed/", ""}, {"implied/inner.txt", "x"}};
  for (auto& entry : entries) entry.versionMadeBy = kUnix;
  entries[0].externalAttributes = 0100666u << 16;
  entries[1].externalAttributes = 0100777u << 16;
  entries[2].externalAttributes = 0040777u << 16;
  entries[3].externalAttributes = 0100666u << 16;
  testing_support::WriteFile(sandbox / "game/client.zip", testing_support::BuildRawZip(entries));

  const auto run = testing_support::RunExtraction(sandbox / "game/client.zip");
  ASSERT_TRUE(run.whole) << run.printed;
  const std::pair<const char*, mode_t> expected[] = {{"plain.txt", 0644}, {"tool", 0755},
                                                      {"listed", 0755}, {"implied", 0755},
                                                      {"implied/inner.txt", 0644}};
  for (const auto& [name, mode] : expected) {
    struct stat info {};
    ASSERT_EQ(::stat((sandbox / ("game/" + std::string(name))).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 07777, mode) << name << " " << std::oct << (info.st_mode & 07777);
  }
}

}  // namespace
