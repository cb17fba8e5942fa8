// Deflate data that zlib and ISA-L read differently: a block whose Huffman
// code set is incomplete, which zlib refuses at once and ISA-L decodes. As
// damage makes it, the entry's CRC is that of the data it replaced. The pass
// must end such an entry exactly as minizip alone ends it, also when ISA-L's
// extra output runs past the end of a decoded block.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <unzip.h>
#include <zlib.h>

#include "install/entry_decoder.h"
#include "install/zip_archive.h"
#include "tests/support/extract_run.h"
#include "tests/support/raw_zip.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"

using testing_support::ReadFile;
using testing_support::Sandbox;

namespace {

namespace fs = std::filesystem;

// Deflate's bit order: fields from their low bit, Huffman codes from their high bit.
class BitWriter {
 public:
  void Field(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) Bit((value >> i) & 1);
  }
  void Code(std::uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  std::string Bytes() const { return bytes_; }

 private:
  void Bit(std::uint32_t bit) {
    if (used_ % 8 == 0) bytes_ += '\0';
    bytes_.back() = static_cast<char>(bytes_.back() | bit << (used_ % 8));
    ++used_;
  }
  std::string bytes_;
  int used_ = 0;
};

// A final dynamic block of `count` letters 'A' whose distance code has two
// codes of two bits: half the code space unused, which zlib refuses as an
// invalid distances set.
std::string IncompleteCodeBlock(int count) {
  BitWriter out;
  out.Field(1, 1);  // final
  out.Field(2, 2);  // dynamic Huffman codes
  out.Field(0, 5);  // 257 literal/length codes
  out.Field(1, 5);  // 2 distance codes
  out.Field(14, 4); // 18 code length codes, in the order deflate lists them:
  // 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1; 18 gets 1 bit, 1 and 2 get 2.
  const int lengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
  for (int length : lengths) out.Field(static_cast<std::uint32_t>(length), 3);
  // Canonical code-length codes: 18 -> 0, 1 -> 10, 2 -> 11.
  auto zeros = [&](int n) {
    out.Code(0, 1);
    out.Field(static_cast<std::uint32_t>(n - 11), 7);
  };
  zeros(65);          // literals 0..64
  out.Code(2, 2);     // 'A' (65): 1 bit
  zeros(138);         // literals 66..203
  zeros(52);          // literals 204..255
  out.Code(2, 2);     // end of block (256): 1 bit
  out.Code(3, 2);     // distance 0: 2 bits
  out.Code(3, 2);     // distance 1: 2 bits
  for (int i = 0; i < count; ++i) out.Code(0, 1);  // 'A'
  out.Code(1, 1);     // end of block
  return out.Bytes();
}

// Raw deflate of `data`, not final, ending on a byte boundary.
std::string DeflatePrefix(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

// What ISA-L makes of a whole raw deflate stream; empty when it refuses it.
std::string IsalInflate(const std::string& compressed, std::size_t size) {
  std::string out(size + 1, '\0');
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(compressed.data()));
  state->avail_in = static_cast<std::uint32_t>(compressed.size());
  state->next_out = reinterpret_cast<std::uint8_t*>(out.data());
  state->avail_out = static_cast<std::uint32_t>(out.size());
  if (isal_inflate(state.get()) != ISAL_DECOMP_OK || state->block_state != ISAL_BLOCK_FINISH) {
    return std::string();
  }
  out.resize(state->total_out);
  return out;
}

// What minizip alone makes of the archive's first entry: every read's result.
std::vector<int> MinizipPieces(const std::string& archive, std::string& data) {
  std::vector<int> pieces;
  ZipArchive zip = OpenZipArchive(archive.c_str());
  EXPECT_EQ(unzOpenCurrentFile(zip.get()), UNZ_OK);
  std::vector<char> buffer(kPieceBytes);
  for (;;) {
    const int n = unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(kPieceBytes));
    pieces.push_back(n);
    if (n <= 0) break;
    data.append(buffer.data(), static_cast<std::size_t>(n));
  }
  unzCloseCurrentFile(zip.get());
  return pieces;
}

// An entry whose letters ISA-L decodes follow `prefixBytes` of good data.
void ExpectTheEndingOfMinizipAlone(std::size_t prefixBytes) {
  constexpr int kLetters = 100;
  const std::string prefix = testing_support::CompressibleText(prefixBytes);
  Sandbox sandbox;
  fs::create_directory(sandbox / "game");
  const std::string archive = sandbox / "game/client.zip";
  testing_support::RawZipEntry entry;
  entry.name = "big.txt";
  entry.method = 8;
  entry.data = DeflatePrefix(prefix) + IncompleteCodeBlock(kLetters);
  entry.uncompressedSize = static_cast<std::uint32_t>(prefix.size() + kLetters);
  // The block it replaced held other letters.
  entry.crc = testing_support::ZipCrc(prefix + std::string(kLetters, 'B'));
  // A later entry keeps the workers busy ahead of the pass.
  testing_support::RawZipEntry after;
  after.name = "after.txt";
  after.data = testing_support::CompressibleText(200000);
  testing_support::WriteFile(archive, testing_support::BuildRawZip({entry, after}));

  ASSERT_TRUE(IsalInflate(entry.data, prefix.size() + kLetters) ==
              prefix + std::string(kLetters, 'A'))
      << "ISA-L must decode the block";
  std::string expectedData;
  const std::vector<int> expected = MinizipPieces(archive, expectedData);
  ASSERT_EQ(expected.back(), Z_DATA_ERROR) << "zlib must refuse the block";

  const testing_support::ExtractRun run = testing_support::RunExtraction(archive);
  std::vector<int> written(expected.begin(), expected.end() - 1);
  EXPECT_EQ(run.PiecesOf(sandbox / "game/big.txt"), written);
  EXPECT_TRUE(ReadFile(sandbox / "game/big.txt") == expectedData);
  EXPECT_FALSE(run.whole);
  EXPECT_NE(run.printed.find("error -3 with zipfile in unzReadCurrentFile\n"), std::string::npos)
      << run.printed;
}

// The letters ISA-L decodes start this many bytes before a block boundary (or
// after it, when negative).
class IncompleteCodeSetTest : public ::testing::TestWithParam<int> {};

TEST_P(IncompleteCodeSetTest, EndsAsMinizipAloneEndsIt) {
  ExpectTheEndingOfMinizipAlone(3 * kBlockBytes - GetParam());
}

// Too small for the workers: the pass decodes the entry itself.
TEST(IncompleteCodeSetTest, EndsAsMinizipAloneEndsItWhenThePassDecodes) {
  ExpectTheEndingOfMinizipAlone(300000);
}

INSTANTIATE_TEST_SUITE_P(Offsets, IncompleteCodeSetTest, ::testing::Values(50, 5000, -5000));

}  // namespace
