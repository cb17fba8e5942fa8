// Unpacking onto a disk too small for the archive: refused before a byte is
// written when the archive declares more than the disk holds, and stopped at
// the first failed write when the disk fills during the pass. The disk is a
// small tmpfs, which only root may mount; elsewhere the tests are skipped.
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/extract_display.h"
#include "install/extract_thread.h"
#include "install/unzip_archive.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;

class PlainDisplay : public ExtractDisplay {};

class SmallDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(disk_);
    if (::geteuid() != 0 || ::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=24m") != 0) {
      GTEST_SKIP() << "a small tmpfs needs root";
    }
    mounted_ = true;
    DownloadTask::Instance().installDir = disk_;
    DownloadTask::Instance().fileName = "client.zip";
  }
  void TearDown() override {
    SetExtractDisplay(nullptr);
    DownloadTask::Instance().installDir.clear();
    DownloadTask::Instance().fileName.clear();
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }

  // Entries of zeros, which deflate to almost nothing: a small download.
  void WriteZeros(int entries, std::size_t bytesEach) {
    std::vector<testing_support::ZipEntrySpec> specs;
    for (int i = 0; i < entries; ++i) {
      specs.push_back({"zeros" + std::to_string(i) + ".bin", std::string(bytesEach, '\0')});
    }
    ASSERT_TRUE(testing_support::WriteZip(disk_ + "/client.zip", specs));
  }

  testing_support::Sandbox sandbox_;
  const std::string disk_ = sandbox_ / "disk";
  bool mounted_ = false;
};

TEST_F(SmallDiskTest, AnArchiveDeclaringMoreThanTheDiskHoldsIsRefusedUpFront) {
  WriteZeros(1, 64 * kMiB);
  PlainDisplay display;
  SetExtractDisplay(&display);
  g_extractThread = true;

  ::testing::internal::CaptureStdout();
  ExtractThreadProc();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(display.m_phase.load(), kPhaseExtracted);
  EXPECT_FALSE(display.m_extractSucceeded.load());
  EXPECT_EQ(display.m_extractFailure.kind, ExtractFailure::Kind::kNoSpace);
  EXPECT_EQ(display.m_extract.Read().bytes, 0u);
  EXPECT_EQ(testing_support::ListTree(disk_), std::set<std::string>{"client.zip"});
}

TEST_F(SmallDiskTest, AFullDiskStopsThePassAtTheFirstFailedWrite) {
  WriteZeros(5, 10 * kMiB);
  ExtractFailure failure;

  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(ZO_UncompressFile((disk_ + "/client.zip").c_str(), &failure));
  const std::string printed = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(failure.kind, ExtractFailure::Kind::kNoSpace);
  EXPECT_EQ(failure.entry, disk_ + "/zeros2.bin");
  // Two entries fit; the third fills the disk, and nothing after it is tried.
  EXPECT_EQ(printed.find("error in writing extracted file\n"),
            printed.rfind("error in writing extracted file\n"));
  EXPECT_FALSE(fs::exists(disk_ + "/zeros3.bin"));
  EXPECT_FALSE(fs::exists(disk_ + "/zeros4.bin"));
}

}  // namespace
