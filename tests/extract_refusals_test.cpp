// Entries no zip writer on this system makes, built byte by byte: methods we
// do not unpack, encryption, stored entries whose declared size does not fit
// their data, and local headers that are missing or disagree with the
// directory. Each is a failed entry with a line that says why; nothing is
// written for it, the entries after it still are, and the pass is not whole.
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
using testing_support::RawZipLayout;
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
  // Refused, not failed to be written, and the archive is sound.
  EXPECT_EQ(run.failure.kind, ExtractFailure::Kind::kEntryNotWritten);
  EXPECT_EQ(run.failure.reason, c.reason);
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

// How a stored entry's declared sizes are off. The CRC is that of exactly the
// bytes the declared size takes in wherever those can be known, so that only
// the size gives the entry away.
struct StoredCase {
  const char* label;
  std::int64_t compressedDelta;
  std::int64_t uncompressedDelta;
  bool last;  // the entry lies last in the file, before the central directory
  const char* reason;  // null: unpacked
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.label; }

class StoredSizeTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSizeTest, OnlyAnEntryThatEndsWithinItsDataIsWritten) {
  const StoredCase& c = GetParam();
  RefusalFixture fixture;
  const std::string data = testing_support::RandomBytes(1000);
  RawZipEntry stored{"game.pak", data};
  stored.compressedSize = static_cast<std::uint32_t>(1000 + c.compressedDelta);
  stored.uncompressedSize = static_cast<std::uint32_t>(1000 + c.uncompressedDelta);
  const RawZipEntry other{"other.txt", "written"};
  const std::size_t index = c.last ? 1 : 0;
  auto entries = c.last ? std::vector<RawZipEntry>{other, stored}
                        : std::vector<RawZipEntry>{stored, other};
  RawZipLayout layout;
  std::string bytes = BuildRawZip(entries, &layout);
  const std::uint64_t end = layout.data[index] + *stored.compressedSize;
  if (end <= bytes.size()) {
    // The bytes ahead of the data's end are the other entry's headers, which
    // do not hold this entry's CRC.
    const std::string taken = bytes.substr(layout.data[index], *stored.compressedSize);
    entries[index].crc = testing_support::ZipCrc(taken);
    bytes = BuildRawZip(entries);
  }
  const auto run = fixture.Extract(bytes);
  if (c.reason == nullptr) {
    EXPECT_TRUE(run.whole) << run.printed;
    EXPECT_EQ(ReadFile(fixture.out("game.pak")), data);
    EXPECT_EQ(ReadFile(fixture.out("other.txt")), "written");
    return;
  }
  fixture.ExpectRefused(run, "game.pak", c.reason, "other.txt", "written");
  // The archive claims bytes it does not hold: damage, so it is fetched again.
  EXPECT_EQ(run.failure.kind, ExtractFailure::Kind::kDamaged);
  EXPECT_EQ(run.failure.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StoredSizeTest,
    ::testing::Values(
        StoredCase{"Exact", 0, 0, false, nullptr},
        StoredCase{"ExactLast", 0, 0, true, nullptr},
        StoredCase{"IntoTheNextHeader", 20, 20, false, "a stored size running past its data"},
        StoredCase{"IntoTheCentralDirectory", 20, 20, true, "a stored size running past its data"},
        StoredCase{"PastTheEndOfTheFile", 100000, 100000, true,
                   "a stored size running past its data"},
        StoredCase{"MoreDataThanFile", 5, 0, false, "stored sizes that disagree"},
        StoredCase{"LessDataThanFile", 0, 5, false, "stored sizes that disagree"}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.label); });

// A change to the first entry's local header, at `field` bytes into it.
struct LocalHeaderCase {
  const char* label;
  std::size_t field;
  std::uint32_t value;
  int bytes;           // 2 or 4
  const char* reason;  // null: unpacked
};

void PrintTo(const LocalHeaderCase& c, std::ostream* os) { *os << c.label; }

class LocalHeaderTest : public ::testing::TestWithParam<LocalHeaderCase> {};

TEST_P(LocalHeaderTest, IsCheckedAgainstTheDirectory) {
  const LocalHeaderCase& c = GetParam();
  RefusalFixture fixture;
  const std::string data = testing_support::RandomBytes(1000);
  RawZipLayout layout;
  std::string bytes = BuildRawZip({{"game.pak", data}, {"other.txt", "written"}}, &layout);
  for (int i = 0; i < c.bytes; ++i) {
    bytes[layout.localHeaders[0] + c.field + i] = static_cast<char>(c.value >> (8 * i));
  }
  const auto run = fixture.Extract(bytes);
  if (c.reason == nullptr) {
    EXPECT_TRUE(run.whole) << run.printed;
    EXPECT_EQ(ReadFile(fixture.out("game.pak")), data);
    EXPECT_EQ(ReadFile(fixture.out("other.txt")), "written");
    return;
  }
  fixture.ExpectRefused(run, "game.pak", c.reason, "other.txt", "written");
  EXPECT_EQ(run.failure.kind, ExtractFailure::Kind::kDamaged);
  EXPECT_EQ(run.failure.reason, c.reason);
}

constexpr const char* kDisagrees = "a local header that disagrees with the directory";

INSTANTIATE_TEST_SUITE_P(
    Headers, LocalHeaderTest,
    ::testing::Values(
        LocalHeaderCase{"NoSignature", 0, 0x04034b51, 4, "no local header"},
        LocalHeaderCase{"OtherMethod", 8, 8, 2, kDisagrees},
        LocalHeaderCase{"OtherCrc", 14, 0x12345678, 4, kDisagrees},
        LocalHeaderCase{"OtherCompressedSize", 18, 999, 4, kDisagrees},
        LocalHeaderCase{"OtherSize", 22, 1001, 4, kDisagrees},
        // Writers that stream put the CRC and sizes after the data, and
        // zip64 sizes behind the marker: neither is a disagreement.
        LocalHeaderCase{"SizesAfterTheData", 6, 1u << 3, 2, nullptr},
        LocalHeaderCase{"Zip64MarkerSize", 22, 0xffffffff, 4, nullptr}),
    [](const ::testing::TestParamInfo<LocalHeaderCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
