// Damaged entries end exactly as minizip alone would end them: the same pieces
// reach the sink and the file, and the same error is printed, whichever part
// of a large entry is broken. Where minizip alone ends a stream short of its
// declared size without a word (and so without checking its CRC), the pass
// fails it as damaged.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unzip.h>

#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "install/zip_archive.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"

using testing_support::CompressibleText;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

namespace {

std::vector<std::pair<std::string, int>> g_calls;

void Record(const char* outputPath, int bytes) { g_calls.emplace_back(outputPath, bytes); }

void PatchLe32(std::string& bytes, std::uint64_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

struct DamageCase {
  const char* name;
  double flipAt;           // share of the compressed data where a byte is flipped; < 0: none
  std::int64_t sizeDelta;  // change to the declared uncompressed size
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// What minizip alone makes of the entry, read as the extraction always read it.
struct MinizipReading {
  std::vector<int> pieces;  // every read's result, the last one 0 or an error
  int closeError = UNZ_OK;
  std::string data;
};

MinizipReading ReadWithMinizip(const std::string& archive) {
  MinizipReading reading;
  ZipArchive zip = OpenZipArchive(archive.c_str());
  EXPECT_EQ(unzOpenCurrentFile(zip.get()), UNZ_OK);
  std::vector<char> buffer(16384);
  for (;;) {
    const int n = unzReadCurrentFile(zip.get(), buffer.data(), 16384);
    reading.pieces.push_back(n);
    if (n <= 0) break;
    reading.data.append(buffer.data(), static_cast<std::size_t>(n));
  }
  reading.closeError = unzCloseCurrentFile(zip.get());
  return reading;
}

class ExtractDamagedTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ExtractDamagedTest, EndsAsMinizipAloneEndsIt) {
  const DamageCase& damage = GetParam();
  Sandbox sandbox;
  std::filesystem::create_directory(sandbox / "game");
  const std::string archive = sandbox / "game/client.zip";
  const std::string text = CompressibleText(3 * 1024 * 1024 + 5000);
  // A later entry keeps the workers busy ahead of the pass when it stops.
  const std::string after = CompressibleText(200000);
  ASSERT_TRUE(testing_support::WriteZip(archive, {{"big.txt", text}, {"after.txt", after}}));

  std::string bytes = ReadFile(archive);
  std::uint64_t declared = 0;
  {
    ZipArchive zip = OpenZipArchive(archive.c_str());
    unz_file_info64 info{};
    ASSERT_EQ(unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0),
              UNZ_OK);
    const std::uint64_t central = unzGetOffset64(zip.get());
    ASSERT_EQ(unzOpenCurrentFile2(zip.get(), nullptr, nullptr, 1), UNZ_OK);
    const std::uint64_t data = unzGetCurrentFileZStreamPos64(zip.get());
    unzCloseCurrentFile(zip.get());
    declared = info.uncompressed_size + damage.sizeDelta;
    if (damage.flipAt >= 0) {
      bytes[data + static_cast<std::uint64_t>(damage.flipAt * info.compressed_size)] ^= 0x20;
    }
    if (damage.sizeDelta != 0) {
      // Both headers, or minizip refuses the entry before reading it.
      const auto size = static_cast<std::uint32_t>(info.uncompressed_size + damage.sizeDelta);
      std::uint32_t local = 0;
      for (int i = 3; i >= 0; --i) local = local << 8 | static_cast<unsigned char>(bytes[central + 42 + i]);
      PatchLe32(bytes, central + 24, size);
      PatchLe32(bytes, local + 22, size);
    }
  }
  WriteFile(archive, bytes);
  const MinizipReading expected = ReadWithMinizip(archive);

  g_calls.clear();
  g_extractProgress = &Record;
  ::testing::internal::CaptureStdout();
  const bool whole = ZO_UncompressFile(archive.c_str());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  g_extractProgress = nullptr;

  const std::string out = sandbox / "game/big.txt";
  std::vector<std::pair<std::string, int>> expectedCalls;
  for (int n : expected.pieces) {
    if (n >= 0) expectedCalls.emplace_back(out, n);
  }
  std::vector<std::pair<std::string, int>> bigCalls;
  for (const auto& call : g_calls) {
    if (call.first == out) bigCalls.push_back(call);
  }
  EXPECT_EQ(bigCalls, expectedCalls);
  EXPECT_EQ(ReadFile(out), expected.data);
  const int last = expected.pieces.back();
  const int error = last < 0 ? last : expected.closeError;
  char line[96];
  std::snprintf(line, sizeof line, "error %d with zipfile in %s\n", error,
                last < 0 ? "unzReadCurrentFile" : "unzCloseCurrentFile");
  if (error != UNZ_OK) {
    EXPECT_FALSE(whole);
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
  } else if (expected.data.size() != declared) {
    EXPECT_FALSE(whole);
    EXPECT_NE(printed.find("data ending short of its size in " + out + "\n"), std::string::npos)
        << printed;
  } else {
    EXPECT_TRUE(whole);
    EXPECT_EQ(printed.find("error"), std::string::npos) << printed;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ExtractDamagedTest,
    ::testing::Values(DamageCase{"Intact", -1, 0}, DamageCase{"FlippedNearTheStart", 0.001, 0},
                      DamageCase{"FlippedInTheMiddle", 0.5, 0},
                      DamageCase{"FlippedNearTheEnd", 0.999, 0},
                      DamageCase{"DeclaredOneByteShort", -1, -1},
                      DamageCase{"DeclaredOneBlockShort", -1, -1024 * 1024},
                      DamageCase{"DeclaredOneByteLong", -1, 1},
                      DamageCase{"DeclaredLongAndFlipped", 0.7, 70000}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
