// An archive past 4 GiB unpacked by the Win32 back end: a stored entry of
// more than 4 GiB, then small entries whose local headers lie past 4 GiB.
// scripts/win-test makes it (sparse, with Python's zipfile) in a folder of
// its own and names it in ORVANE_WIN_LARGE_ZIP; the archive is unpacked
// into that folder and, with all it unpacked, removed at the end, since the
// unpacked entry takes its whole size on the disk.
#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "install/zip_directory.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/random_access_file.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
// Room beyond the unpacked bytes, for the file system's own needs.
constexpr std::uint64_t kSpareBytes = std::uint64_t{1} << 30;

// The archive's entry names as Windows paths under its folder.
std::string OutputPath(const std::string& folder, const std::string& name) {
  std::string path = folder + '\\' + name;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

// The CRC-32 and size of a file, read whole; false when it cannot be read.
bool Checksum(const std::string& path, std::uint32_t& crc, std::uint64_t& size) {
  platform::RandomAccessFile file;
  if (!file.Open(path)) return false;
  size = file.Size();
  std::vector<unsigned char> buffer(1 << 20);
  uLong sum = ::crc32(0L, Z_NULL, 0);
  std::uint64_t at = 0;
  while (at < size) {
    const std::size_t got = file.ReadAt(at, buffer.data(), buffer.size());
    if (got == 0) return false;
    sum = ::crc32(sum, buffer.data(), static_cast<uInt>(got));
    at += got;
  }
  crc = static_cast<std::uint32_t>(sum);
  return true;
}

// Removes the archive and whatever was unpacked from it, however the test
// ends: files first, then their folders, deepest first.
class RemovedAtEnd {
 public:
  RemovedAtEnd(std::string archive, std::string folder)
      : archive_(std::move(archive)), folder_(std::move(folder)) {}
  ~RemovedAtEnd() {
    std::vector<std::string> folders;
    for (const std::string& name : names_) {
      const std::string path = OutputPath(folder_, name);
      if (!name.empty() && name.back() == '/') {
        folders.push_back(path);
      } else {
        platform::RemoveFile(path);
        for (std::size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
             slash = name.rfind('/', slash - 1)) {
          folders.push_back(OutputPath(folder_, name.substr(0, slash)));
        }
      }
    }
    platform::RemoveFile(archive_);
    // Longer paths are deeper; a folder not yet empty or already gone fails harmlessly.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& path : folders) ::RemoveDirectoryW(platform::Wide(path).c_str());
  }
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

  void Add(const std::string& name) { names_.push_back(name); }

 private:
  std::string archive_;
  std::string folder_;
  std::vector<std::string> names_;
};

TEST(Win32LargeArchive, UnpacksPastFourGibibytesWithEverySizeAndCrc) {
  const char* named = std::getenv("ORVANE_WIN_LARGE_ZIP");
  if (named == nullptr || *named == '\0') GTEST_SKIP() << "ORVANE_WIN_LARGE_ZIP names no archive";
  const std::string archive = named;
  const std::string folder = archive.substr(0, archive.find_last_of('\\'));
  RemovedAtEnd removed(archive, folder);

  ZipDirectory directory;
  {
    platform::RandomAccessFile file;
    ASSERT_TRUE(file.Open(archive)) << archive;
    ASSERT_TRUE(ReadZipDirectory(file, directory));
  }
  for (const ZipEntry& entry : directory.entries) removed.Add(entry.rawName);

  // The layout the test is about: an entry past 4 GiB, and local headers there.
  bool largeEntry = false;
  bool headerPastFourGiB = false;
  for (const ZipEntry& entry : directory.entries) {
    largeEntry = largeEntry || entry.uncompressedSize > kFourGiB;
    headerPastFourGiB = headerPastFourGiB || entry.localHeader >= kFourGiB;
  }
  ASSERT_TRUE(largeEntry);
  ASSERT_TRUE(headerPastFourGiB);

  const std::uint64_t needed = directory.UncompressedTotal() + kSpareBytes;
  std::uint64_t available = 0;
  ASSERT_TRUE(platform::FreeDiskBytes(folder, available));
  if (available < needed) {
    GTEST_SKIP() << "needs " << (needed >> 30) << " GiB free in " << folder << ", has "
                 << (available >> 30) << " GiB";
  }

  g_extractProgress = nullptr;
  EXPECT_EQ(GetUncompressedTotal(archive.c_str()), directory.UncompressedTotal());
  ExtractFailure failure;
  ::testing::internal::CaptureStdout();
  const bool whole = ZO_UncompressFile(archive.c_str(), &failure);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(whole) << printed.substr(0, 2000);
  EXPECT_EQ(failure.kind, ExtractFailure::Kind::kNone) << failure.entry << " " << failure.reason;

  for (const ZipEntry& entry : directory.entries) {
    if (!entry.rawName.empty() && entry.rawName.back() == '/') continue;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    ASSERT_TRUE(Checksum(OutputPath(folder, entry.rawName), crc, size)) << entry.rawName;
    EXPECT_EQ(size, entry.uncompressedSize) << entry.rawName;
    EXPECT_EQ(crc, entry.crc) << entry.rawName;
  }
}

}  // namespace
