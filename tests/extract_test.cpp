// Unpacking real zip archives made by the tests into sandbox directories.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "install/zip_archive.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"

using testing_support::ListTree;
using testing_support::RandomBytes;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;
using testing_support::ZipEntrySpec;

namespace {

// The progress hook is a plain function pointer with no room for context, so its calls are
// collected in this global, in the order they arrive. SetUp empties it, or calls from an earlier
// test in the same process would be counted too.
std::vector<std::pair<std::string, int>> g_sinkCalls;

void RecordProgress(const char* outputPath, int bytes) { g_sinkCalls.emplace_back(outputPath, bytes); }

// A failed stat yields 0, so a file that was never written reads as dated 1970 and fails the
// comparisons below.
std::time_t ModificationTime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mtime;
}

// The MS-DOS date and time as local time, as the zip writer meant it.
std::time_t LocalTimeOf(std::uint32_t dos) {
  std::tm local{};
  // The top seven bits count years from 1980 while tm_year counts from 1900, hence the 80. Months
  // are stored from 1 but tm_mon starts at 0, and seconds are stored halved: a stored 29 means 58.
  local.tm_year = static_cast<int>((dos >> 25) + 80);
  local.tm_mon = static_cast<int>((dos >> 21) & 0x0f) - 1;
  local.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
  local.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
  local.tm_min = static_cast<int>((dos >> 5) & 0x3f);
  local.tm_sec = static_cast<int>(dos & 0x1f) * 2;
  // Leaves it to mktime to work out whether daylight saving applied on that date; a fixed 0 would
  // put summer dates an hour off.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The archive lies in <sandbox>/game, the directory it is unpacked into.
class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(gameDir());
    g_sinkCalls.clear();
    g_extractProgress = &RecordProgress;
  }

  std::string gameDir() const { return sandbox_ / "game"; }
  std::string archive() const { return sandbox_ / "game/client.zip"; }
  std::string out(const std::string& name) const { return gameDir() + "/" + name; }

  // Writes the archive, unpacks it and keeps what was printed.
  bool Extract(const std::vector<ZipEntrySpec>& entries) {
    EXPECT_TRUE(testing_support::WriteZip(archive(), entries));
    return ExtractWritten();
  }
  // Works on whatever lies at archive(), including nothing at all. The total is read before the
  // capture starts, so printed_ holds only the output of the unpacking itself.
  bool ExtractWritten() {
    total_ = GetUncompressedTotal(archive().c_str());
    ::testing::internal::CaptureStdout();
    const bool result = ZO_UncompressFile(archive().c_str());
    printed_ = ::testing::internal::GetCapturedStdout();
    return result;
  }
  std::uint64_t SinkBytes() const {
    std::uint64_t sum = 0;
    for (const auto& call : g_sinkCalls) sum += static_cast<std::uint64_t>(call.second);
    return sum;
  }

  Sandbox sandbox_;
  std::uint64_t total_ = 0;
  std::string printed_;
};

TEST_F(ExtractTest, EmptyArchiveOpensAndCreatesNothing) {
  EXPECT_TRUE(Extract({}));
  EXPECT_EQ(total_, 0u);
  EXPECT_EQ(printed_, archive() + " opened\n");
  EXPECT_EQ(ListTree(gameDir()), (std::set<std::string>{"client.zip"}));
  EXPECT_TRUE(g_sinkCalls.empty());
}

TEST_F(ExtractTest, MissingOrForeignFileCannotBeOpened) {
  for (bool present : {false, true}) {
    if (present) WriteFile(archive(), "MZ this is an installer, not a zip archive");
    // An archive that cannot be opened totals 1, unlike an empty one, which totals 0.
    EXPECT_EQ(GetUncompressedTotal(archive().c_str()), 1u);
    EXPECT_FALSE(ExtractWritten());
    EXPECT_EQ(printed_, "Cannot open " + archive() + " \n");
    EXPECT_EQ(ListTree(gameDir()).size(), present ? 1u : 0u);
  }
}

TEST_F(ExtractTest, CleanPassWritesEveryFileWithMissingParentsCreated) {
  const std::string big = RandomBytes(40000);
  const std::string text(100000, 'a');
  // Only "data/" has an entry of its own; the other directories have to be made from the paths of
  // the files inside them.
  ASSERT_TRUE(Extract({{"data/", ""},
                       {"data/maps/deep/a.bin", big},
                       {"textures/ui/b.txt", text},
                       {"empty.txt", ""}}));
  EXPECT_EQ(ListTree(gameDir()),
            (std::set<std::string>{"client.zip", "data/", "data/maps/", "data/maps/deep/",
                                   "data/maps/deep/a.bin", "textures/", "textures/ui/",
                                   "textures/ui/b.txt", "empty.txt"}));
  EXPECT_EQ(ReadFile(out("data/maps/deep/a.bin")), big);
  EXPECT_EQ(ReadFile(out("textures/ui/b.txt")), text);
  EXPECT_NE(printed_.find("creating directory: " + out("data/") + "\n"), std::string::npos);
  EXPECT_EQ(total_, big.size() + text.size());
  // The sink is told unpacked bytes, so its sum meets the declared total of 40000 + 100000 =
  // 140000, however small the entries were compressed.
  EXPECT_EQ(SinkBytes(), total_);
}

TEST_F(ExtractTest, SinkHearsOfEveryBlockAndOfTheEnd) {
  // 40000 bytes arrive as 16384 + 16384 + 7232, then a call with 0 marks the end of the file. An
  // empty entry has no blocks and gives just that closing call.
  ASSERT_TRUE(Extract({{"a.bin", RandomBytes(40000)}, {"zero.txt", ""}}));
  const std::vector<std::pair<std::string, int>> expected = {
      {out("a.bin"), 16384}, {out("a.bin"), 16384}, {out("a.bin"), 7232}, {out("a.bin"), 0},
      {out("zero.txt"), 0}};
  EXPECT_EQ(g_sinkCalls, expected);
  EXPECT_TRUE(std::filesystem::is_regular_file(out("zero.txt")));
  EXPECT_EQ(std::filesystem::file_size(out("zero.txt")), 0u);
}

TEST_F(ExtractTest, ExistingFileIsTruncatedAndRewritten) {
  // The old content is longer than the new, so without truncation 4997 of its bytes would remain
  // after "new".
  WriteFile(out("config.ini"), std::string(5000, 'x'));
  ASSERT_TRUE(Extract({{"config.ini", "new"}}));
  EXPECT_EQ(ReadFile(out("config.ini")), "new");
}

TEST_F(ExtractTest, CrcMismatchInLastEntryStopsWithErrorAndKeepsFiles) {
  // The checksum can be judged only once all the data has been read, at the closing of the entry.
  // By then the 1000 bytes are on disk, and they stay there although the pass fails.
  EXPECT_FALSE(Extract({{"first.txt", "one"}, {"last.bin", RandomBytes(1000), 0, 0, false, true}}));
  EXPECT_EQ(ReadFile(out("first.txt")), "one");
  EXPECT_EQ(std::filesystem::file_size(out("last.bin")), 1000u);
  EXPECT_NE(printed_.find("error -105 with zipfile in unzCloseCurrentFile\n"), std::string::npos);
}

TEST_F(ExtractTest, UncreatableFileIsReportedWhileLaterEntriesGoOn) {
  // A regular file holds the name the entry needs for its directory, so neither the directory nor
  // the file in it can be created.
  WriteFile(out("blocker"), "a file where a directory should be");
  EXPECT_FALSE(Extract({{"blocker/inner.txt", "lost"}, {"after.txt", "kept"}}));
  EXPECT_NE(printed_.find("error opening " + out("blocker/inner.txt") + "\n"), std::string::npos);
  EXPECT_EQ(ReadFile(out("after.txt")), "kept");
  // Both entries count towards the total of 8 bytes, but the 4 of the lost one never reach the
  // sink.
  EXPECT_LT(SinkBytes(), total_);
}

TEST_F(ExtractTest, LongNamesAreNotCut) {
  std::string name;
  // Six directories of 61 characters with their slash and a file name of 204 make 570. Each
  // component stays under the usual limit of 255, so only the length of the whole path is put to
  // the test.
  for (int i = 0; i < 6; ++i) name += std::string(60, static_cast<char>('a' + i)) + "/";
  name += std::string(200, 'z') + ".txt";
  ASSERT_TRUE(Extract({{name, "deep"}}));
  EXPECT_EQ(ReadFile(out(name)), "deep");
}

TEST_F(ExtractTest, FilesAreDatedFromTheirEntryUnlessTheDateIsZero) {
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(Extract({{"dated.txt", "d"}, {"undated.txt", "u", 0, 0, true}}));
  // The writer must really have stored an all-zero date for the second entry.
  ZipArchive zip = OpenZipArchive(archive().c_str());
  ASSERT_EQ(unzLocateFile(zip.get(), "undated.txt", 1), UNZ_OK);
  unz_file_info64 info{};
  ASSERT_EQ(unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
  // Had the writer put in the current time instead, the check on undated.txt below would pass
  // without a zero date ever being tried.
  ASSERT_EQ(info.dosDate, 0u);
  EXPECT_EQ(ModificationTime(out("dated.txt")), LocalTimeOf(testing_support::kFixtureDosDate));
  // The second of slack allows for file times taken from a clock slightly behind std::time.
  EXPECT_GE(ModificationTime(out("undated.txt")), before - 1);
  EXPECT_EQ(ReadFile(out("undated.txt")), "u");
}

TEST_F(ExtractTest, SetFileDateFromDosLeavesTimesOfAnInvalidDate) {
  const std::string file = out("f.txt");
  WriteFile(file, "x");
  const std::time_t written = ModificationTime(file);
  // Clears the five day bits and keeps year, month and time. Days count from 1, so day 0 is no
  // valid date.
  const std::uint32_t dayZero = testing_support::kFixtureDosDate & ~(0x1fu << 16);
  SetFileDateFromDos(file.c_str(), dayZero);
  EXPECT_EQ(ModificationTime(file), written);
  // The same file does take a valid date, which shows that the unchanged time above came from the
  // date and not from a file that cannot be dated.
  SetFileDateFromDos(file.c_str(), testing_support::kFixtureDosDate);
  EXPECT_EQ(ModificationTime(file), LocalTimeOf(testing_support::kFixtureDosDate));
}

}  // namespace
