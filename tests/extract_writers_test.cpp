// Archives made by the zip writers Debian ships, and small hand-made ones for
// the layouts those make only on request, unpack as bsdtar unpacks them: the
// same tree with the same bytes, files dated alike, and the total announced
// before the pass is what the files hold.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/entry_rules.h"
#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "tests/support/hand_zip.h"
#include "tests/support/minimal_pe.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/zip_fixture.h"
#include "tests/support/zip_writers.h"

using testing_support::FindProgram;
using testing_support::HandEntry;
using testing_support::HandLayout;
using testing_support::ListTree;
using testing_support::OldEndRecord;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::TimestampBlock;
using testing_support::UnicodePathBlock;
using testing_support::WriteFile;

namespace {

namespace fs = std::filesystem;

// 15 June 2021, 10:20:31 UTC: an odd second, which no MS-DOS date holds.
constexpr std::int64_t kModified = 1623752431;
// Host bytes of "version made by".
constexpr std::uint16_t kMadeOnDos = 0x0014;
constexpr std::uint16_t kMadeOnUnix = 0x031e;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kDosArchive = 0x20;

std::string Text(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i * 7919 % 100003) + "\n";
  text.resize(size);
  return text;
}

// Files in a directory, over 1 MiB in all so that entries are decoded ahead,
// each dated by a timestamp block.
std::vector<HandEntry> GameEntries() {
  std::vector<HandEntry> entries(4);
  entries[0].name = "readme.txt";
  entries[0].data = "Orvane2\n";
  entries[1].name = "data/";
  entries[1].externalAttributes = 040755u << 16;
  entries[2].name = "data/table.txt";
  entries[2].data = Text(1200000);
  entries[2].deflate = true;
  entries[3].name = "data/level.bin";
  entries[3].data = testing_support::RandomBytes(70000);
  std::int64_t modified = kModified;
  for (HandEntry& entry : entries) {
    entry.extra = TimestampBlock(modified);
    modified += 2;
  }
  return entries;
}

std::string Hand(HandLayout layout) { return HandZip(GameEntries(), layout); }

// Names stored in GBK, each with a Unicode path block naming it in UTF-8.
std::string UnicodePaths() {
  const std::string gbk = "\xd3\xce\xcf\xb7/\xca\xfd\xbe\xdd.txt";  // 游戏/数据.txt
  const std::string gbkCage = "\xbb\x5c.txt";                       // 籠.txt
  std::vector<HandEntry> entries(2);
  entries[0].name = gbk;
  entries[0].data = "data";
  entries[0].extra = UnicodePathBlock(gbk, "游戏/数据.txt") + TimestampBlock(kModified);
  entries[1].name = gbkCage;
  entries[1].data = "cage";
  entries[1].extra = UnicodePathBlock(gbkCage, "籠.txt") + TimestampBlock(kModified);
  return HandZip(entries, HandLayout());
}

// A directory made on MS-DOS without the separator at the end of its name,
// a file below it, and a file made on Unix whose low attribute bits look like
// the directory bit but mean nothing there.
std::string DosDirectories() {
  std::vector<HandEntry> entries(3);
  entries[0].name = "Folder";
  entries[0].versionMadeBy = kMadeOnDos;
  entries[0].externalAttributes = kDosDirectory;
  entries[1].name = "Folder/inner.txt";
  entries[1].data = "inner";
  entries[1].versionMadeBy = kMadeOnDos;
  entries[1].externalAttributes = kDosArchive;
  entries[2].name = "plain";
  entries[2].data = "a file";
  entries[2].versionMadeBy = kMadeOnUnix;
  entries[2].externalAttributes = 0100644u << 16 | kDosDirectory;
  return HandZip(entries, HandLayout());
}

struct ArchiveCase {
  std::string label;
  std::string writer;                 // an archiver of zip_writers.h; empty: `hand`
  std::function<std::string()> hand;  // the bytes of a hand-made archive
  bool compareTimes = true;           // the entries carry a timestamp block
};
void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.label; }

ArchiveCase Writer(const std::string& label, const std::string& writer, bool compareTimes) {
  return ArchiveCase{label, writer, nullptr, compareTimes};
}
ArchiveCase Made(const std::string& label, std::function<std::string()> hand) {
  return ArchiveCase{label, "", std::move(hand), true};
}

std::time_t ModificationTime(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

class ArchiveWriterTest : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveWriterTest, UnpacksAsBsdtarDoes) {
  const ArchiveCase& c = GetParam();
  if (FindProgram("bsdtar").empty()) {
    GTEST_SKIP() << "bsdtar is missing (libarchive-tools; scripts/test installs it)";
  }
  const std::string program = c.writer.empty() ? "" : testing_support::ProgramOfWriter(c.writer);
  if (!program.empty() && FindProgram(program).empty()) {
    GTEST_SKIP() << program << " is missing (scripts/test installs it)";
  }
  // MS-DOS dates are local time: away from UTC, a date taken as the wrong
  // kind of time shows.
  testing_support::ScopedEnv zone("TZ", "XYZ-8");
  ::tzset();
  Sandbox sandbox;
  const std::string game = sandbox / "game";
  const std::string reference = sandbox / "reference";
  const std::string scratch = sandbox / "scratch";
  for (const std::string& directory : {game, reference, scratch}) fs::create_directory(directory);
  const std::string archive = game + "/client.zip";
  std::string log;
  if (c.writer.empty()) {
    WriteFile(archive, c.hand());
  } else {
    testing_support::MakeSourceTree(sandbox / "source");
    ASSERT_TRUE(testing_support::WriteWithArchiver(c.writer, sandbox / "source", archive, scratch, log))
        << log;
  }
  ASSERT_TRUE(testing_support::RunProgram({"bsdtar", "-x", "-f", archive, "-C", reference},
                                          scratch, scratch, log))
      << log;

  g_extractProgress = nullptr;
  const std::uint64_t total = GetUncompressedTotal(archive.c_str());
  ::testing::internal::CaptureStdout();
  const bool whole = ZO_UncompressFile(archive.c_str());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(whole) << printed.substr(0, 2000);
  fs::remove(archive);

  EXPECT_EQ(ListTree(game), ListTree(reference));
  std::uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(reference)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(reference).string();
    const std::string ours = game + "/" + relative;
    EXPECT_EQ(ReadFile(ours), ReadFile(entry.path().string())) << relative;
    bytes += entry.file_size();
    if (c.compareTimes) {
      EXPECT_EQ(ModificationTime(ours), ModificationTime(entry.path().string())) << relative;
    }
  }
  EXPECT_EQ(total, bytes);
  ::tzset();
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveWriterTest,
    ::testing::Values(
        Writer("InfoZip", "zip", true), Writer("InfoZipForcedZip64", "zip-fz", true),
        Writer("SevenZip", "7z", false), Writer("Bsdtar", "bsdtar", true),
        Writer("BsdtarZip64", "bsdtar-zip64", true), Writer("Python", "python", true),
        Writer("PythonZip64", "python-zip64", true), Writer("GoZip64", "go-zip64", true),
        Writer("GoZip64AfterProgram", "go-after-program", true),
        Made("Zip64Fields", [] { return Hand({true, "", 0, OldEndRecord::kZip64Markers}); }),
        Made("Zip64BehindElfProgram",
             [] { return Hand({true, "\x7f" "ELF" + std::string(2000, '\x01'), 0,
                               OldEndRecord::kZip64Markers}); }),
        Made("Zip64BehindPeProgram",
             [] { return Hand({true, testing_support::MinimalPe(), 0, OldEndRecord::kZip64Markers}); }),
        Made("PaddingBetweenEntries", [] { return Hand({false, "", 100, OldEndRecord::kValid}); }),
        Made("Zip64PaddingBetweenEntries",
             [] { return Hand({true, "", 100, OldEndRecord::kZip64Markers}); }),
        Made("Zip64BesideOldEndRecordWithCounts",
             [] { return Hand({true, "", 0, OldEndRecord::kValid}); }),
        Made("Zip64BesideWrongOldEndRecord", [] { return Hand({true, "", 0, OldEndRecord::kWrong}); }),
        Made("Zip64BehindProgramBesideWrongOldEndRecord",
             [] { return Hand({true, testing_support::MinimalPe(), 0, OldEndRecord::kWrong}); }),
        Made("UnicodePathNames", UnicodePaths), Made("DosDirectoryAttribute", DosDirectories)),
    [](const auto& info) { return info.param.label; });

// A Unicode path block for another name than the one stored is ignored: the
// stored name is decoded as any other.
TEST(UnicodePathTest, BlockForAnotherNameIsIgnored) {
  Sandbox sandbox;
  fs::create_directory(sandbox / "game");
  const std::string gbk = "\xd3\xce\xcf\xb7/\xca\xfd\xbe\xdd.txt";  // 游戏/数据.txt
  std::vector<HandEntry> entries(2);
  entries[0].name = gbk;
  entries[0].data = "data";
  entries[0].extra = UnicodePathBlock(gbk, "renamed.txt", false);
  entries[1].name = "\xbb\x5c.txt";  // 籠.txt, no block
  entries[1].data = "cage";
  const std::string archive = sandbox / "game/client.zip";
  WriteFile(archive, HandZip(entries, HandLayout()));
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(ZO_UncompressFile(archive.c_str()));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ListTree(sandbox / "game"),
            (std::set<std::string>{"client.zip", "游戏/", "游戏/数据.txt", "籠.txt"}));
}

}  // namespace
