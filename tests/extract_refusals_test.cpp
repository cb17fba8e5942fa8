// Entries no zip writer on this system makes, built byte by byte: methods we
// do not unpack, and encryption. Each is a failed entry with a line that says
// why; nothing is written for it, the entries after it still are, and the
// pass is not whole.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/extract_run.h"
#include "tests/support/raw_zip.h"
#include "tests/support/sandbox.h"

using testing_support::BuildRawZip;
using testing_support::RawZipEntry;
using testing_support::ReadFile;
using testing_support::Sandbox;

namespace {

namespace fs = std::filesystem;

// The archive lies in <sandbox>/game, the directory it is unpacked into.
class RefusalFixture {
 public:
  RefusalFixture() { fs::create_directory(game()); }
  std::string game() const { return sandbox_ / "game"; }
  std::string archive() const { return sandbox_ / "game/client.zip"; }
  std::string out(const std::string& name) const { return game() + "/" + name; }

  testing_support::ExtractRun Extract(const std::string& bytes) {
    testing_support::WriteFile(archive(), bytes);
    return testing_support::RunExtraction(archive());
  }

  // The refused entry left no file and its line was printed; `kept` was
  // written whole all the same.
  void ExpectRefused(const testing_support::ExtractRun& run, const std::string& refused,
                     const std::string& reason, const std::string& kept, const std::string& data) {
    EXPECT_FALSE(run.whole);
    EXPECT_NE(run.printed.find(reason + " in " + out(refused) + "\n"), std::string::npos)
        << run.printed;
    EXPECT_FALSE(fs::exists(out(refused)));
    EXPECT_TRUE(run.PiecesOf(out(refused)).empty());
    EXPECT_EQ(ReadFile(out(kept)), data);
  }

 private:
  Sandbox sandbox_;
};

struct MethodCase {
  const char* label;
  std::uint16_t method;
  std::uint16_t flags;
  const char* reason;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.label; }

class RefusedMethodTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(RefusedMethodTest, IsAFailedEntryThatNamesTheMethod) {
  const MethodCase& c = GetParam();
  RefusalFixture fixture;
  RawZipEntry refused{"game.pak", testing_support::RandomBytes(3000)};
  refused.method = c.method;
  refused.flags = c.flags;
  refused.uncompressedSize = 5000;
  const auto run = fixture.Extract(BuildRawZip({refused, {"after.txt", "written"}}));
  fixture.ExpectRefused(run, "game.pak", c.reason, "after.txt", "written");
}

INSTANTIATE_TEST_SUITE_P(
    Methods, RefusedMethodTest,
    ::testing::Values(
        MethodCase{"Zstd", 93, 0, "unsupported compression method 93 (zstd)"},
        MethodCase{"Xz", 95, 0, "unsupported compression method 95 (xz)"},
        MethodCase{"Aes", 99, 1, "unsupported compression method 99 (AES encryption)"},
        MethodCase{"Unnamed", 200, 0, "unsupported compression method 200"},
        MethodCase{"EncryptedStored", 0, 1, "unsupported encryption"},
        MethodCase{"EncryptedDeflated", 8, 1, "unsupported encryption"}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.label); });

}  // namespace
