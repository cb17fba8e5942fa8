// Giving a partial file's bytes back to the file system: the file keeps its
// size, the released ranges read as zeros, everything else as written, and
// the disk holds the released blocks no more.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "tests/support/sandbox.h"

namespace {

using testing_support::RandomBytes;
using testing_support::ReadFile;
using testing_support::Sandbox;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
// The unit both tmpfs and ext4 allocate in; a release frees the blocks it
// covers whole and zeros the part blocks at its ends.
constexpr std::uint64_t kBlock = 4 * kKiB;
// Not a whole number of blocks, so that the last block is a part one.
constexpr std::uint64_t kFileSize = 4 * kMiB + 123;

struct Range {
  std::uint64_t offset;
  std::uint64_t size;
};

struct ReleaseCase {
  const char* name;
  std::vector<Range> ranges;
  // The disk space the releases give back, in bytes.
  std::uint64_t freed;
};

void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

class FileRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(FileRelease, KeepsTheSizeAndOtherBytesAndReadsZerosWhereReleased) {
  const ReleaseCase& c = GetParam();
  Sandbox sandbox;
  const std::string path = sandbox / "game.zip.part";
  const std::string content = RandomBytes(kFileSize);
  platform::FileHandle file = platform::OpenOwnFileForUpdate(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(platform::WriteAt(file.get(), 0, content.data(), content.size()));
  // Written back to the disk, so that the blocks are allocated, not pending.
  ASSERT_TRUE(platform::SyncFile(file.get()));
  std::uint64_t before = 0;
  ASSERT_TRUE(platform::GetAllocatedBytes(path, before));
  EXPECT_GE(before, kFileSize / kBlock * kBlock);

  std::string expected = content;
  for (const Range& range : c.ranges) {
    ASSERT_TRUE(platform::ReleaseFileRange(file.get(), range.offset, range.size))
        << range.offset << "+" << range.size;
    for (std::uint64_t at = range.offset; at < range.offset + range.size && at < expected.size(); ++at) {
      expected[at] = '\0';
    }
  }
  ASSERT_TRUE(platform::SyncFile(file.get()));

  std::uint64_t size = 0;
  ASSERT_TRUE(platform::GetOwnFileSize64(path, size));
  EXPECT_EQ(size, kFileSize);
  const std::string back = ReadFile(path);
  ASSERT_EQ(back.size(), expected.size());
  // The first differing byte, not a dump of megabytes.
  std::size_t differ = 0;
  while (differ < back.size() && back[differ] == expected[differ]) ++differ;
  EXPECT_EQ(differ, back.size()) << "first wrong byte at " << differ;
  // Through the open stream too, which the download goes on using.
  if (c.ranges[0].size > 0) {
    char byte = 1;
    ASSERT_EQ(platform::ReadAt(file.get(), c.ranges[0].offset, &byte, 1), 1u);
    EXPECT_EQ(byte, '\0');
  }

  std::uint64_t after = 0;
  ASSERT_TRUE(platform::GetAllocatedBytes(path, after));
  ASSERT_LE(after, before);
  EXPECT_EQ(before - after, c.freed);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FileRelease,
    ::testing::Values(ReleaseCase{"AlignedMegabyte", {{kMiB, kMiB}}, kMiB},
                      // Only the blocks inside are freed; the part blocks at the ends are
                      // zeroed.
                      ReleaseCase{"Unaligned", {{2 * kMiB + 100, 64 * kKiB}}, 64 * kKiB - kBlock},
                      ReleaseCase{"InsideOneBlock", {{100, 1000}}, 0},
                      ReleaseCase{"FirstBlock", {{0, kBlock}}, kBlock},
                      // Up to the end, the last block is a part one and stays; a range
                      // past the end covers it whole, and the size stays all the same.
                      ReleaseCase{"ToTheEnd", {{3 * kMiB, kFileSize - 3 * kMiB}}, kMiB},
                      ReleaseCase{"PastTheEnd", {{4 * kMiB, kMiB}}, kBlock},
                      // A range released twice, and a neighbour joined to it.
                      ReleaseCase{"AgainAndBeside",
                                  {{kMiB, 2 * kBlock}, {kMiB, 2 * kBlock}, {kMiB + 2 * kBlock, kBlock}},
                                  3 * kBlock},
                      ReleaseCase{"Empty", {{kMiB, 0}}, 0}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

TEST(AllocatedBytes, RefusesWhatIsNotAFile) {
  Sandbox sandbox;
  std::uint64_t bytes = 0;
  EXPECT_FALSE(platform::GetAllocatedBytes(sandbox / "missing", bytes));
  EXPECT_FALSE(platform::GetAllocatedBytes(sandbox.path().string(), bytes));
}

}  // namespace
