// The extraction worker against a plain display standing in for the window.
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <chrono>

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

// The window can close during the pass; from then on the worker must not
// touch it (in the program it is destroyed right after).
TEST_F(ExtractThreadTest, WindowClosedDuringThePassIsLeftAlone) {
  std::vector<testing_support::ZipEntrySpec> entries;
  for (int i = 0; i < 400; ++i) {
    entries.push_back({"data/" + std::to_string(i) + ".bin", RandomBytes(64 * 1024, i + 1)});
  }
  ASSERT_TRUE(testing_support::WriteZip(sandbox_ / "client.zip", entries));
  PlainDisplay display(sandbox_.path().string());
  SetExtractDisplay(&display);
  DownloadTask::Instance().fileName = "client.zip";
  g_extractThread = true;

  ::testing::internal::CaptureStdout();
  std::thread worker(&ExtractThreadProc);
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard<std::mutex> lock(g_extractLock);
      if (display.m_extractBytes > 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SetExtractDisplay(nullptr);
  std::uint64_t bytesAtClose = 0;
  {
    std::lock_guard<std::mutex> lock(g_extractLock);
    bytesAtClose = display.m_extractBytes;
  }
  worker.join();
  ::testing::internal::GetCapturedStdout();

  EXPECT_GT(bytesAtClose, 0u);
  EXPECT_FALSE(g_extractThread.load());
  EXPECT_EQ(display.m_phase.load(), kPhaseExtracting);
  std::lock_guard<std::mutex> lock(g_extractLock);
  EXPECT_EQ(display.m_extractBytes, bytesAtClose);
}

TEST_F(ExtractThreadTest, WithoutWindowOnlyClearsItsMarker) {
  g_extractThread = true;
  ExtractThreadProc();
  EXPECT_FALSE(g_extractThread.load());
}

}  // namespace
