// The extraction worker against a plain display standing in for the window.
#include <filesystem>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/extract_display.h"
#include "install/extract_thread.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_fixture.h"

using testing_support::RandomBytes;
using testing_support::ReadFile;
using testing_support::Sandbox;

namespace {

class PlainDisplay : public ExtractDisplay {
 public:
  explicit PlainDisplay(std::string directory) : directory_(std::move(directory)) {}
  std::string ExtractDirectory() const override { return directory_; }

 private:
  std::string directory_;
};

class ExtractThreadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetExtractDisplay(nullptr);
    DownloadTask::Instance().fileName.clear();
  }
  Sandbox sandbox_;
};

TEST_F(ExtractThreadTest, CountsTheArchiveAndEndsInTheExtractedPhase) {
  ASSERT_TRUE(testing_support::WriteZip(sandbox_ / "client.zip",
                                        {{"a.bin", RandomBytes(40000)}, {"b/c.txt", "c"}}));
  PlainDisplay display(sandbox_.path().string());
  display.m_extractName = "stale";
  display.m_extractBytes = 77;
  SetExtractDisplay(&display);
  DownloadTask::Instance().fileName = "client.zip";
  g_extractThread = true;

  ::testing::internal::CaptureStdout();
  ExtractThreadProc();
  ::testing::internal::GetCapturedStdout();

  EXPECT_FALSE(g_extractThread.load());
  EXPECT_EQ(display.m_phase.load(), kPhaseExtracted);
  std::lock_guard<std::mutex> lock(g_extractLock);
  EXPECT_EQ(display.m_extractTotal, 40001u);
  EXPECT_EQ(display.m_extractBytes, display.m_extractTotal);
  EXPECT_EQ(display.m_extractName, sandbox_ / "b/c.txt");
  EXPECT_EQ(ReadFile(sandbox_ / "b/c.txt"), "c");
}

TEST_F(ExtractThreadTest, FailedPassStillEndsInTheExtractedPhase) {
  PlainDisplay display(sandbox_.path().string());
  SetExtractDisplay(&display);
  DownloadTask::Instance().fileName = "missing.zip";
  g_extractThread = true;

  ::testing::internal::CaptureStdout();
  ExtractThreadProc();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Cannot open " + (sandbox_ / "missing.zip") + " \n");

  EXPECT_FALSE(g_extractThread.load());
  EXPECT_EQ(display.m_phase.load(), kPhaseExtracted);
  std::lock_guard<std::mutex> lock(g_extractLock);
  EXPECT_EQ(display.m_extractTotal, 1u);
  EXPECT_EQ(display.m_extractBytes, 0u);
}

TEST_F(ExtractThreadTest, WithoutWindowOnlyClearsItsMarker) {
  g_extractThread = true;
  ExtractThreadProc();
  EXPECT_FALSE(g_extractThread.load());
}

}  // namespace
