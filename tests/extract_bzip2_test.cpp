// bzip2 entries, whole or damaged, decoded by the workers (large archives) and
// by the pass itself (small ones, below what starts the workers). A damaged
// entry ends the pass with an error. What was written of an entry whose data
// is intact is the start of the real file, never the compressed bytes or
// anything past its end; corrupt data, as with deflate, may show before the
// block's check catches it.
#include <bzlib.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/support/extract_run.h"
#include "tests/support/raw_zip.h"
#include "tests/support/sandbox.h"

using testing_support::ReadFile;
using testing_support::Sandbox;

namespace {

namespace fs = std::filesystem;

std::string Bzip2(const std::string& data) {
  std::string compressed(data.size() + data.size() / 100 + 600, '\0');
  auto size = static_cast<unsigned>(compressed.size());
  std::string source = data;
  const int result = BZ2_bzBuffToBuffCompress(compressed.data(), &size, source.data(),
                                              static_cast<unsigned>(source.size()), 9, 0, 0);
  EXPECT_EQ(result, BZ_OK);
  compressed.resize(size);
  return compressed;
}

struct Damage {
  const char* label;
  double flipAt;              // share of the compressed data where a byte is flipped; < 0: none
  double keepCompressed;      // share of the compressed data left in the archive
  std::int64_t sizeDelta;     // change to the declared uncompressed size
  bool halfSize;              // the declared size is half the real one
  bool badCrc;
  const char* error;          // the line that ends the pass; null when whole
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.label; }

enum class Size { kSmall, kLarge };

class ExtractBzip2Test : public ::testing::TestWithParam<std::tuple<Damage, Size>> {};

TEST_P(ExtractBzip2Test, WholeEntriesAreWrittenAndDamagedOnesStopThePass) {
  const auto& [damage, size] = GetParam();
  Sandbox sandbox;
  fs::create_directory(sandbox / "game");
  const std::string archive = sandbox / "game/client.zip";
  const std::string out = sandbox / "game/big.txt";
  const std::string data =
      testing_support::CompressibleText(size == Size::kLarge ? 3 * 1024 * 1024 + 5000 : 200000);

  testing_support::RawZipEntry entry{"big.txt", Bzip2(data), 12};
  entry.uncompressedSize = static_cast<std::uint32_t>(data.size());
  entry.crc = testing_support::ZipCrc(data);
  if (damage.flipAt >= 0) {
    entry.data[static_cast<std::size_t>(damage.flipAt * entry.data.size())] ^= 0x20;
  }
  entry.data.resize(static_cast<std::size_t>(damage.keepCompressed * entry.data.size()));
  if (damage.halfSize) entry.uncompressedSize = static_cast<std::uint32_t>(data.size() / 2);
  *entry.uncompressedSize += static_cast<std::uint32_t>(damage.sizeDelta);
  if (damage.badCrc) *entry.crc ^= 1;
  // A later entry keeps the workers busy ahead of the pass when it stops.
  testing_support::RawZipEntry after{"after.txt", Bzip2("after"), 12};
  after.uncompressedSize = 5;
  after.crc = testing_support::ZipCrc("after");
  testing_support::WriteFile(archive, testing_support::BuildRawZip({entry, after}));

  const testing_support::ExtractRun run = testing_support::RunExtraction(archive);
  const std::string written = ReadFile(out);
  // Compared as booleans: a difference of megabytes is no message.
  if (damage.error == nullptr) {
    EXPECT_TRUE(run.whole) << run.printed;
    EXPECT_TRUE(written == data);
    EXPECT_EQ(run.PiecesOf(out), testing_support::WholeEntryPieces(data.size()));
    EXPECT_EQ(ReadFile(sandbox / "game/after.txt"), "after");
    return;
  }
  EXPECT_FALSE(run.whole);
  EXPECT_NE(run.printed.find(damage.error), std::string::npos) << run.printed;
  if (damage.flipAt < 0) {
    EXPECT_TRUE(written == data.substr(0, written.size()));
  }
  EXPECT_EQ(run.BytesOf(out), written.size());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ExtractBzip2Test,
    ::testing::Combine(
        ::testing::Values(
            Damage{"Intact", -1, 1, 0, false, false, nullptr},
            Damage{"FlippedInTheMiddle", 0.5, 1, 0, false, false,
                   "error -3 with zipfile in unzReadCurrentFile\n"},
            Damage{"FlippedNearTheEnd", 0.999, 1, 0, false, false,
                   "error -3 with zipfile in unzReadCurrentFile\n"},
            Damage{"CutShort", -1, 0.5, 0, false, false,
                   "error -3 with zipfile in unzReadCurrentFile\n"},
            Damage{"DeclaredOneByteShort", -1, 1, -1, false, false,
                   "error -3 with zipfile in unzReadCurrentFile\n"},
            Damage{"DeclaredHalf", -1, 1, 0, true, false,
                   "error -3 with zipfile in unzReadCurrentFile\n"},
            Damage{"DeclaredOneByteLong", -1, 1, 1, false, false,
                   "error -3 with zipfile in unzReadCurrentFile\n"},
            Damage{"WrongCrc", -1, 1, 0, false, true,
                   "error -105 with zipfile in unzCloseCurrentFile\n"}),
        ::testing::Values(Size::kSmall, Size::kLarge)),
    [](const ::testing::TestParamInfo<std::tuple<Damage, Size>>& info) {
      return std::string(std::get<0>(info.param).label) +
             (std::get<1>(info.param) == Size::kLarge ? "Large" : "Small");
    });

}  // namespace
