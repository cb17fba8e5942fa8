// Archives past 4 GiB, as each zip writer Debian ships makes them, unpack as
// bsdtar unpacks them. Each holds a small file, one of a little over 4 GiB
// and small files whose local headers lie past 4 GiB, all stored. The large
// source is sparse and the archive's zeros are turned back into holes, so
// only the unpacked file takes its size on the disk, and only for one case at
// a time. These tests write some 8 GiB each and carry the CTest label
// "large".
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "install/zip_directory.h"
#include "platform/random_access_file.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"
#include "tests/support/zip_writers.h"

using testing_support::FindProgram;
using testing_support::ListTree;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
// Past 4 GiB by an odd amount, so that no size lines up with a block.
constexpr std::uint64_t kBigBytes = kFourGiB + (1u << 20) + 3;
// The archive (before its holes are dug) and the unpacked file, with room to spare.
constexpr std::uint64_t kNeededBytes = 2 * kBigBytes + (1ull << 30);

// Bytes written into the sparse file, so that its data is not all zeros
// and a wrong offset shows: at both ends and on both sides of 4 GiB.
const std::uint64_t kMarkers[] = {0, 65535, kFourGiB - 1, kFourGiB, kBigBytes - 1};

// The files in archive order: one before the large file, and the rest after it.
const std::vector<std::string> kNames = {"first.txt", "big.bin", "after/readme.txt",
                                         "after/level.bin"};

std::uint64_t FreeBytes(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void SetModified(const std::string& path, std::time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::time_t ModificationTime(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// The source tree, its large file sparse; each file dated at an even second,
// which every writer's MS-DOS date holds.
bool MakeSource(const std::string& root) {
  fs::create_directories(root + "/after");
  WriteFile(root + "/first.txt", "Orvane2\n");
  WriteFile(root + "/after/readme.txt", "past four gigabytes\n");
  WriteFile(root + "/after/level.bin", testing_support::RandomBytes(100000));
  const std::string big = root + "/big.bin";
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool written = ::ftruncate(fd, static_cast<off_t>(kBigBytes)) == 0;
  char marker = 'A';
  for (std::uint64_t at : kMarkers) {
    written = written && ::pwrite(fd, &marker, 1, static_cast<off_t>(at)) == 1;
    ++marker;
  }
  written = ::close(fd) == 0 && written;
  std::time_t seconds = 1623752432;  // 15 June 2021, 10:20:32 UTC
  for (const std::string& name : kNames) {
    SetModified(root + "/" + name, seconds);
    seconds += 2;
  }
  return written;
}

// True when the file has the large source's size and its marker bytes where
// they were written. The rest is zeros on both sides: the CRC-32 the writer
// took of the source, which extraction checks, vouches for it without a
// second read of 4 GiB.
bool HoldsTheMarkers(const std::string& path) {
  platform::RandomAccessFile file;
  if (!file.Open(path) || file.Size() != kBigBytes) return false;
  char expected = 'A';
  for (std::uint64_t at : kMarkers) {
    char byte = 0;
    if (file.ReadAt(at, &byte, 1) != 1 || byte != expected) return false;
    ++expected;
  }
  return true;
}

struct LargeCase {
  std::string writer;
  bool compareTimes;  // 7z keeps no Unix time a second apart from the MS-DOS one
};
void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.writer; }

class LargeArchiveTest : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeArchiveTest, UnpacksPastFourGibibytesAsBsdtarDoes) {
  const LargeCase& c = GetParam();
  if (FindProgram("bsdtar").empty()) GTEST_SKIP() << "bsdtar is missing (libarchive-tools)";
  const std::string program = testing_support::ProgramOfWriter(c.writer);
  if (FindProgram(program).empty()) GTEST_SKIP() << program << " is missing";
  Sandbox sandbox;
  const std::uint64_t free = FreeBytes(sandbox.path().string());
  if (free < kNeededBytes) {
    GTEST_SKIP() << "needs " << (kNeededBytes >> 30) << " GiB free in " << sandbox.path()
                 << ", has " << (free >> 30) << " GiB";
  }
  const std::string source = sandbox / "source";
  const std::string game = sandbox / "game";
  const std::string reference = sandbox / "reference";
  const std::string scratch = sandbox / "scratch";
  for (const std::string& dir : {game, reference, scratch}) fs::create_directories(dir);
  ASSERT_TRUE(MakeSource(source));
  const std::string archive = game + "/client.zip";
  std::string log;
  ASSERT_TRUE(testing_support::WriteStoredInOrder(c.writer, source, kNames, archive, scratch, log))
      << log;
  // The archive's zeros back into holes: it then takes little room.
  if (!FindProgram("fallocate").empty()) {
    testing_support::RunProgram({"fallocate", "--dig-holes", archive}, scratch, scratch, log);
  }

  // The layout the test is about: an entry past 4 GiB, and local headers there.
  platform::RandomAccessFile file;
  ZipDirectory directory;
  ASSERT_TRUE(file.Open(archive) && ReadZipDirectory(file, directory));
  ASSERT_EQ(directory.entries.size(), kNames.size());
  // Writers choose their own order (7z sorts): whichever small files follow
  // the large one.
  std::size_t pastFourGiB = 0;
  for (const ZipEntry& entry : directory.entries) {
    if (entry.localHeader >= kFourGiB) ++pastFourGiB;
    if (entry.rawName == "big.bin") {
      EXPECT_EQ(entry.uncompressedSize, kBigBytes);
    }
  }
  EXPECT_GT(pastFourGiB, 0u);

  ASSERT_TRUE(testing_support::RunProgram(
      {"bsdtar", "-x", "-f", archive, "-C", reference, "--exclude", "big.bin"}, scratch, scratch,
      log))
      << log;

  g_extractProgress = nullptr;
  const std::uint64_t total = GetUncompressedTotal(archive.c_str());
  ExtractFailure failure;
  ::testing::internal::CaptureStdout();
  const bool whole = ZO_UncompressFile(archive.c_str(), &failure);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(whole) << printed.substr(0, 2000);
  EXPECT_EQ(failure.kind, ExtractFailure::Kind::kNone);
  fs::remove(archive);

  std::set<std::string> expected = ListTree(reference);
  expected.insert("big.bin");
  EXPECT_EQ(ListTree(game), expected);
  std::uint64_t bytes = kBigBytes;
  for (const auto& entry : fs::recursive_directory_iterator(reference)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(reference).string();
    EXPECT_EQ(ReadFile(game + "/" + relative), ReadFile(entry.path().string())) << relative;
    bytes += entry.file_size();
    if (c.compareTimes) {
      EXPECT_EQ(ModificationTime(game + "/" + relative), ModificationTime(entry.path().string()))
          << relative;
    }
  }
  EXPECT_TRUE(HoldsTheMarkers(game + "/big.bin"));
  if (c.compareTimes) {
    EXPECT_EQ(ModificationTime(game + "/big.bin"), ModificationTime(source + "/big.bin"));
  }
  EXPECT_EQ(total, bytes);
}

INSTANTIATE_TEST_SUITE_P(Writers, LargeArchiveTest,
                         ::testing::Values(LargeCase{"zip-fz", true}, LargeCase{"7z", false},
                                           LargeCase{"bsdtar", true}, LargeCase{"python", true},
                                           LargeCase{"go", true}),
                         [](const auto& info) {
                           std::string name = info.param.writer;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

}  // namespace
