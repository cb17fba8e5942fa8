// The Win32 file layer with names no ANSI code page holds: files, directories,
// the unpacking tree and file times.
#include <windows.h>
// windows.h makes CreateFile a macro for CreateFileW; the method keeps its name.
#undef CreateFile

#include <algorithm>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/directories.h"
#include "platform/file_times.h"
#include "platform/files.h"
#include "platform/output_tree.h"
#include "platform/win32/wide_text.h"
#include "tests/win32/support/scratch_dir.h"

namespace {

using win32_testing::Exists;
using win32_testing::ReadAll;
using win32_testing::ScratchDir;
using win32_testing::WriteAll;

constexpr char kGameFolder[] = "Orvane2国际版";

TEST(Win32Files, KeepTheirUnicodeNames) {
  ScratchDir scratch;
  const std::string folder = scratch.Join(kGameFolder);
  ASSERT_TRUE(platform::MakeDirectory(folder));
  EXPECT_FALSE(platform::MakeDirectory(folder));
  EXPECT_EQ(platform::LookUpPath(folder), platform::PathKind::kDirectory);
  EXPECT_EQ(platform::ExamineDirectory(folder), platform::DirectoryTrust::kPrivate);

  // The name on disk is the UTF-16 of the UTF-8 text, not its ANSI spelling.
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(platform::Wide(folder).c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  ::FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"Orvane2\u56fd\u9645\u7248");

  const std::string partial = folder + "\\游戏.zip.tmp";
  ASSERT_TRUE(WriteAll(partial, "12345"));
  {
    // Pieces land at their offsets, past the end too, and read back from there.
    platform::FileHandle update = platform::OpenOwnFileForUpdate(partial);
    ASSERT_TRUE(update);
    ASSERT_TRUE(platform::WriteAt(update.get(), 5, "678", 3));
    ASSERT_TRUE(platform::WriteAt(update.get(), 10, "ab", 2));
    char back[4] = {};
    EXPECT_EQ(platform::ReadAt(update.get(), 4, back, 4), 4u);
    EXPECT_EQ(std::string(back, 4), "5678");
    EXPECT_EQ(platform::ReadAt(update.get(), 10, back, 4), 2u);
    ASSERT_TRUE(platform::SetFileSize(update.get(), 8));
  }
  std::uint64_t size = 0;
  ASSERT_TRUE(platform::GetOwnFileSize64(partial, size));
  EXPECT_EQ(size, 8u);
  ASSERT_TRUE(platform::ReplaceOwnFile(partial + ".pieces", "record"));
  std::string record;
  EXPECT_TRUE(platform::ReadOwnFile(partial + ".pieces", 64, record));
  EXPECT_EQ(record, "record");
  EXPECT_TRUE(platform::RemoveFile(partial + ".pieces"));
  EXPECT_EQ(platform::LookUpPath(partial), platform::PathKind::kOther);

  const std::string whole = folder + "\\游戏.zip";
  ASSERT_TRUE(WriteAll(whole, "old"));
  ASSERT_TRUE(platform::RenameReplacing(partial, whole));
  EXPECT_EQ(ReadAll(whole), "12345678");
  EXPECT_FALSE(Exists(partial));
  EXPECT_TRUE(platform::RemoveFile(whole));
  EXPECT_FALSE(platform::RemoveFile(whole));
  EXPECT_FALSE(platform::OpenOwnFileForRead(whole));
  EXPECT_EQ(platform::LastFileError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(platform::FileErrorText(ERROR_FILE_NOT_FOUND).empty());
}

TEST(Win32Files, OwnOpensRefuseDirectories) {
  ScratchDir scratch;
  EXPECT_FALSE(platform::OpenOwnFileForWrite(scratch.path()));
  EXPECT_FALSE(platform::OpenOwnFileForRead(scratch.path()));
  std::uint64_t size = 0;
  EXPECT_FALSE(platform::GetFileSize64(scratch.path(), size));
}

// The released ranges of a partial file read as zeros and its size stays;
// the bytes around them are as written. A file system that cannot release
// (Wine's, which marks files sparse but zeroes no range) says so and leaves
// every byte as it was, for the caller to keep.
TEST(Win32Files, ReleasedRangesReadAsZerosAndKeepTheSize) {
  ScratchDir scratch;
  const std::string partial = scratch.Join("游戏.zip.part");
  std::string content(256 * 1024 + 5, '\0');
  for (std::size_t at = 0; at < content.size(); ++at) content[at] = static_cast<char>('a' + at % 26);
  platform::FileHandle file = platform::OpenOwnFileForUpdate(partial);
  ASSERT_TRUE(file);
  ASSERT_TRUE(platform::WriteAt(file.get(), 0, content.data(), content.size()));
  ASSERT_TRUE(platform::SyncFile(file.get()));
  std::uint64_t before = 0;
  ASSERT_TRUE(platform::GetAllocatedBytes(partial, before));

  std::string expected = content;
  const std::pair<std::size_t, std::size_t> ranges[] = {{64 * 1024, 64 * 1024}, {200000, 123}};
  for (const auto& [offset, size] : ranges) {
    if (platform::ReleaseFileRange(file.get(), offset, size)) {
      std::fill_n(expected.begin() + offset, size, '\0');
    } else {
      EXPECT_EQ(platform::LastFileError(), ERROR_NOT_SUPPORTED) << offset;
    }
  }
  std::string back(content.size(), 'x');
  ASSERT_EQ(platform::ReadAt(file.get(), 0, back.data(), back.size()), back.size());
  EXPECT_TRUE(back == expected);
  file.reset();
  std::uint64_t size = 0;
  ASSERT_TRUE(platform::GetOwnFileSize64(partial, size));
  EXPECT_EQ(size, content.size());
  EXPECT_TRUE(ReadAll(partial) == expected);
  std::uint64_t after = 0;
  ASSERT_TRUE(platform::GetAllocatedBytes(partial, after));
  EXPECT_LE(after, before);
  EXPECT_FALSE(platform::GetAllocatedBytes(scratch.Join("无"), after));
}

struct LookUpCase {
  const char* name;
  std::string path;
  platform::PathKind kind;
};

TEST(Win32Files, LookUpTakesTheTextAsOneEntry) {
  ScratchDir scratch;
  const LookUpCase cases[] = {
      {"the directory", scratch.path(), platform::PathKind::kDirectory},
      {"with a trailing backslash", scratch.path() + "\\", platform::PathKind::kMissing},
      {"with a trailing slash", scratch.path() + "/", platform::PathKind::kMissing},
      {"a drive root", "C:\\", platform::PathKind::kDirectory},
      {"nothing", scratch.Join("无"), platform::PathKind::kMissing},
      {"empty", "", platform::PathKind::kMissing},
  };
  for (const LookUpCase& c : cases) EXPECT_EQ(platform::LookUpPath(c.path), c.kind) << c.name;
}

TEST(Win32Files, FreeSpaceIsMeasured) {
  ScratchDir scratch;
  std::uint64_t bytes = 0;
  ASSERT_TRUE(platform::FreeDiskBytes(scratch.path(), bytes));
  EXPECT_GT(bytes, 0u);
}

TEST(Win32OutputTree, CreatesChainsAndReplacesFilesWithoutWritingThrough) {
  ScratchDir scratch;
  platform::OutputTree tree;
  ASSERT_TRUE(tree.Open(scratch.path()));
  const std::vector<std::string> chain = {kGameFolder, "数据", "地图"};
  {
    platform::FileHandle file = tree.CreateFile(chain, "城市.map");
    ASSERT_TRUE(file);
    std::fputs("first", file.get());
  }
  const std::string path = scratch.Join("Orvane2国际版\\数据\\地图\\城市.map");
  EXPECT_EQ(ReadAll(path), "first");

  // Another hard link to the file keeps what it held.
  const std::string other = scratch.Join("link.map");
  ASSERT_TRUE(::CreateHardLinkW(platform::Wide(other).c_str(), platform::Wide(path).c_str(), nullptr));
  {
    platform::FileHandle file = tree.CreateFile(chain, "城市.map");
    ASSERT_TRUE(file);
    std::fputs("second", file.get());
  }
  EXPECT_EQ(ReadAll(path), "second");
  EXPECT_EQ(ReadAll(other), "first");

  // A directory in the leaf's place is left alone.
  EXPECT_TRUE(tree.CreateDirectories({kGameFolder, "数据", "地图", "目录"}));
  EXPECT_FALSE(tree.CreateFile(chain, "目录"));
  EXPECT_EQ(platform::LookUpPath(scratch.Join("Orvane2国际版\\数据\\地图\\目录")), platform::PathKind::kDirectory);
}

// A file the tree wrote gives way to a folder of its name (an entry for a
// file and one for a folder of the same name), as bsdtar has it; a file that
// was there before the tree does not.
TEST(Win32OutputTree, AFolderReplacesOnlyAFileTheTreeWrote) {
  ScratchDir scratch;
  WriteAll(scratch.Join("old"), "there before");
  platform::OutputTree tree;
  ASSERT_TRUE(tree.Open(scratch.path()));
  {
    platform::FileHandle file = tree.CreateFile({kGameFolder}, "数据");
    ASSERT_TRUE(file);
    std::fputs("a file", file.get());
  }
  EXPECT_TRUE(tree.CreateDirectories({kGameFolder, "数据"}));
  EXPECT_EQ(platform::LookUpPath(scratch.Join("Orvane2国际版\\数据")), platform::PathKind::kDirectory);
  EXPECT_TRUE(tree.CreateFile({kGameFolder, "数据"}, "below.txt"));
  EXPECT_FALSE(tree.CreateDirectories({"old"}));
  EXPECT_EQ(ReadAll(scratch.Join("old")), "there before");
}

FILETIME WriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  ::GetFileAttributesExW(platform::Wide(path).c_str(), GetFileExInfoStandard, &info);
  return info.ftLastWriteTime;
}

TEST(Win32FileTimes, FollowTheEntryDates) {
  ScratchDir scratch;
  const std::string path = scratch.Join("时间.txt");
  ASSERT_TRUE(WriteAll(path, "x"));
  // 2019-06-15 10:20:30, local time.
  const std::uint32_t dos = (39u << 25 | 6u << 21 | 15u << 16) | (10u << 11 | 20u << 5 | 15u);
  ASSERT_TRUE(platform::SetFileTimesFromDos(path, dos));
  FILETIME local{};
  ASSERT_TRUE(::DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos), &local));
  FILETIME written = WriteTime(path);
  FILETIME writtenLocal{};
  ::FileTimeToLocalFileTime(&written, &writtenLocal);
  EXPECT_EQ(writtenLocal.dwLowDateTime, local.dwLowDateTime);
  EXPECT_EQ(writtenLocal.dwHighDateTime, local.dwHighDateTime);

  // 31 April names no day: the time stays.
  EXPECT_FALSE(platform::SetFileTimesFromDos(path, (39u << 25 | 4u << 21 | 31u << 16)));

  platform::FileHandle file = platform::OpenOwnFileForUpdate(path);
  ASSERT_TRUE(file);
  std::fputs("y", file.get());
  ASSERT_TRUE(platform::SetFileTimesFromUnix(file.get(), 1000000000));  // 2001-09-09 01:46:40 UTC
  file.reset();
  written = WriteTime(path);
  const std::uint64_t ticks = static_cast<std::uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime;
  EXPECT_EQ(ticks, (1000000000ull + 11644473600ull) * 10000000ull);
}

}  // namespace
