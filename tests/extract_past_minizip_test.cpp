// Entries whose sizes or offset do not fit minizip's 32-bit fields are read
// from the directory's records alone. Damage there is damage as anywhere:
// a local header that is not where the record says, a stored size the file
// cannot hold, a stream that ends short of its size. Small archives whose
// zip64 blocks claim more than 4 GiB stand in for the large ones.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/extract_failure.h"
#include "install/zip_records.h"
#include "tests/support/extract_run.h"
#include "tests/support/hand_zip.h"
#include "tests/support/sandbox.h"

using testing_support::HandEntry;
using testing_support::ReadFile;
using testing_support::Sandbox;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFiveGiB = std::uint64_t{5} << 30;

// The fields of a zip64 block, in the order it holds them.
enum class Zip64Field { kUncompressedSize = 0, kCompressedSize = 1, kLocalHeader = 2 };

// Sets a field of the zip64 block in the directory header of `name`.
bool PatchDirectoryZip64(std::string& bytes, const std::string& name, Zip64Field field,
                         std::uint64_t value) {
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4)) {
    const unsigned char* header = Bytes(bytes, at);
    const std::size_t nameBytes = Le16(header + 28);
    const std::size_t extraBytes = Le16(header + 30);
    if (bytes.compare(at + 46, nameBytes, name) != 0) continue;
    ExtraBlock block;
    const std::string extra = bytes.substr(at + 46 + nameBytes, extraBytes);
    if (!FindExtraBlock(extra, kZip64ExtraId, block)) return false;
    const std::size_t offset = at + 46 + nameBytes + block.start + 4 + 8 * static_cast<int>(field);
    for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
    return true;
  }
  return false;
}

struct PastCase {
  std::string label;
  bool deflate;
  std::vector<Zip64Field> fields;  // set to 5 GiB
  std::string line;                // printed, before " in PATH" or on its own
  bool passGoesOn;                 // the entry after it is still written
};
void PrintTo(const PastCase& c, std::ostream* os) { *os << c.label; }

class PastMinizipTest : public ::testing::TestWithParam<PastCase> {};

TEST_P(PastMinizipTest, DamageIsReportedAsDamage) {
  const PastCase& c = GetParam();
  Sandbox sandbox;
  fs::create_directory(sandbox / "game");
  std::vector<HandEntry> entries(3);
  entries[0].name = "first.txt";
  entries[0].data = "first";
  entries[1].name = "big.bin";
  entries[1].data = testing_support::CompressibleText(300000);
  entries[1].deflate = c.deflate;
  entries[2].name = "after.txt";
  entries[2].data = "after";
  testing_support::HandLayout layout;
  layout.zip64 = true;
  std::string bytes = HandZip(entries, layout);
  for (Zip64Field field : c.fields) {
    ASSERT_TRUE(PatchDirectoryZip64(bytes, "big.bin", field, kFiveGiB));
  }
  const std::string archive = sandbox / "game/client.zip";
  testing_support::WriteFile(archive, bytes);

  const auto run = testing_support::RunExtraction(archive);
  EXPECT_FALSE(run.whole);
  EXPECT_EQ(run.failure.kind, ExtractFailure::Kind::kDamaged);
  EXPECT_NE(run.printed.find(c.line), std::string::npos) << run.printed;
  EXPECT_EQ(ReadFile(sandbox / "game/first.txt"), "first");
  EXPECT_EQ(fs::exists(sandbox / "game/after.txt"), c.passGoesOn);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, PastMinizipTest,
    ::testing::Values(
        PastCase{"LocalHeaderPastTheFile", false, {Zip64Field::kLocalHeader}, "no local header in ",
                 true},
        PastCase{"StoredSizePastTheFile",
                 false,
                 {Zip64Field::kUncompressedSize, Zip64Field::kCompressedSize},
                 "a stored size running past its data in ",
                 true},
        PastCase{"StoredSizesThatDisagree", false, {Zip64Field::kUncompressedSize},
                 "stored sizes that disagree in ", true},
        PastCase{"DeflatedStreamShortOfItsSize", true, {Zip64Field::kUncompressedSize},
                 "error -3 with zipfile in unzReadCurrentFile\n", false}),
    [](const auto& info) { return info.param.label; });

}  // namespace
