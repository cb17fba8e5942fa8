// The extraction worker against a plain display standing in for the window.
#include <filesystem>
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

// Runs ExtractThreadProc on zip archives in a sandbox directory and judges it by what it leaves in
// a display object. The worker takes no arguments: DownloadTask::Instance() holds the directory
// and archive name, SetExtractDisplay registers the display, and g_extractThread is raised before
// each run and must be down afterwards. Three tests call the worker directly, while the
// closing-window test runs it on a second thread so that the display can be withdrawn midway.
class PlainDisplay : public ExtractDisplay {};

class ExtractThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { DownloadTask::Instance().installDir = sandbox_.path().string(); }
  void TearDown() override {
    // The registered display is a local of the test body, already destroyed here, so the global
    // pointer must not outlive it.
    SetExtractDisplay(nullptr);
    DownloadTask::Instance().installDir.clear();
    DownloadTask::Instance().fileName.clear();
  }
  std::uint64_t BytesShown(const PlainDisplay& display) const { return display.m_extract.Read().bytes; }
  Sandbox sandbox_;
};

TEST_F(ExtractThreadTest, CountsTheArchiveAndEndsInTheExtractedPhase) {
  ASSERT_TRUE(testing_support::WriteZip(sandbox_ / "client.zip",
                                        {{"a.bin", RandomBytes(40000)}, {"b/c.txt", "c"}}));
  PlainDisplay display;
  // Leftovers the pass has to replace, or the name and counts checked below would not match.
  display.m_extract.Set({"stale", 77, 0});
  SetExtractDisplay(&display);
  DownloadTask::Instance().fileName = "client.zip";
  g_extractThread = true;

  ::testing::internal::CaptureStdout();
  ExtractThreadProc();
  ::testing::internal::GetCapturedStdout();

  EXPECT_FALSE(g_extractThread.load());
  EXPECT_EQ(display.m_phase.load(), kPhaseExtracted);
  const ExtractProgressValues shown = display.m_extract.Read();
  // 40000 bytes of a.bin plus the single byte of b/c.txt.
  EXPECT_EQ(shown.total, 40001u);
  EXPECT_EQ(shown.bytes, shown.total);
  EXPECT_EQ(shown.name, sandbox_ / "b/c.txt");
  EXPECT_EQ(ReadFile(sandbox_ / "b/c.txt"), "c");
}

TEST_F(ExtractThreadTest, FailedPassStillEndsInTheExtractedPhase) {
  PlainDisplay display;
  SetExtractDisplay(&display);
  DownloadTask::Instance().fileName = "missing.zip";
  g_extractThread = true;

  ::testing::internal::CaptureStdout();
  ExtractThreadProc();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Cannot open " + (sandbox_ / "missing.zip") + " \n");

  EXPECT_FALSE(g_extractThread.load());
  EXPECT_EQ(display.m_phase.load(), kPhaseExtracted);
  // A total of 1 rather than 0 keeps bytes / total defined: 0 / 1 shows no progress.
  EXPECT_EQ(display.m_extract.Read().total, 1u);
  EXPECT_EQ(BytesShown(display), 0u);
}

// The window can close during the pass; from then on the worker must not
// touch it (in the program it is destroyed right after).
TEST_F(ExtractThreadTest, WindowClosedDuringThePassIsLeftAlone) {
  std::vector<testing_support::ZipEntrySpec> entries;
  for (int i = 0; i < 400; ++i) {
    // 400 entries of 64 KiB make 25 MiB, so that the pass is still running when the display is
    // withdrawn.
    entries.push_back({"data/" + std::to_string(i) + ".bin", RandomBytes(64 * 1024, i + 1)});
  }
  ASSERT_TRUE(testing_support::WriteZip(sandbox_ / "client.zip", entries));
  PlainDisplay display;
  SetExtractDisplay(&display);
  DownloadTask::Instance().fileName = "client.zip";
  g_extractThread = true;

  ::testing::internal::CaptureStdout();
  std::thread worker(&ExtractThreadProc);
  // Gives up after 5000 sleeps of 1 ms; the check that bytesAtClose is above zero then fails.
  for (int i = 0; i < 5000; ++i) {
    if (BytesShown(display) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SetExtractDisplay(nullptr);
  // Read after the withdrawal, not before: a later update by the worker would make the final count
  // differ.
  const std::uint64_t bytesAtClose = BytesShown(display);
  worker.join();
  ::testing::internal::GetCapturedStdout();

  EXPECT_GT(bytesAtClose, 0u);
  EXPECT_FALSE(g_extractThread.load());
  EXPECT_EQ(display.m_phase.load(), kPhaseExtracting);
  EXPECT_EQ(BytesShown(display), bytesAtClose);
}

TEST_F(ExtractThreadTest, WithoutWindowOnlyClearsItsMarker) {
  g_extractThread = true;
  ExtractThreadProc();
  EXPECT_FALSE(g_extractThread.load());
}

}  // namespace
