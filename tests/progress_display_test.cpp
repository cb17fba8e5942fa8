// The status line, the bar and the progress reports of the one-second tick,
// and the display of the unpacking.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "tests/support/window_fixture.h"
#include "ui/resource_ids.h"

namespace {

constexpr double kMiB = 1048576.0;

class ProgressTest : public testing_support::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    demo::Options options;
    options.virtualSize = 1000;
    CreateWindow(options);
  }

  // One tick while a transfer runs with these figures.
  void Tick(double remoteSize, double localSize, double received, double speed) {
    DownloadTask& task = DownloadTask::Instance();
    task.remoteSize = remoteSize;
    task.localSize = localSize;
    task.received = received;
    task.speed = speed;
    task.running = true;
    dialog_->OnTimer(1);
    task.running = false;
  }

  std::vector<int> ReportedRates() const {
    std::vector<int> rates;
    for (const demo::Report& report : server_.Reports()) {
      EXPECT_EQ(report.uid, dialog_->m_uid);
      rates.push_back(report.rate);
    }
    return rates;
  }
};

struct StatusCase {
  const char* name;
  double remoteSize, localSize, received, speed;
  const char* line;
  float fraction;  // of the bar afterwards; it starts at 0
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusLineTest : public ProgressTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLineTest, ShowsSpeedSizesAndRemainingTime) {
  const StatusCase& c = GetParam();
  Tick(c.remoteSize, c.localSize, c.received, c.speed);
  EXPECT_EQ(control(IDC_STATIC).GetText(), c.line);
  EXPECT_FLOAT_EQ(dialog_->m_progressBar.m_fraction, c.fraction);
  EXPECT_EQ(dialog_->m_progress, dialog_->m_progressBar.m_fraction);
  // The sizes alone are what a stop shows.
  EXPECT_NE(std::string(c.line).find("  " + dialog_->m_statusText + "  "), std::string::npos);
  EXPECT_NE(dialog_->m_statusText.find("MB/"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLineTest,
    ::testing::Values(
        StatusCase{"speed_zero", 10 * kMiB, 0, kMiB, 0, "0.00KB/s  1.00MB/10.00MB  ", 0.1f},
        StatusCase{"one_mebibyte_per_second_in_kilobytes", 10 * kMiB, 0, 0, 1048576,
                   "1024.00KB/s  0.00MB/10.00MB  剩余时间: 00:00:10", 0.0f},
        StatusCase{"one_byte_more_in_megabytes", 10 * kMiB, 0, 0, 1048577,
                   "1.00MB/s  0.00MB/10.00MB  剩余时间: 00:00:09", 0.0f},
        // The bytes already on disk count as done and are not waited for.
        StatusCase{"resumed_3725_seconds_left", 4725000, 500000, 500000, 1000,
                   "0.98KB/s  0.95MB/4.51MB  剩余时间: 01:02:05", 0.2116402f},
        StatusCase{"a_hundred_hours", 360000, 0, 0, 1, "0.00KB/s  0.00MB/0.34MB  剩余时间: 100:00:00", 0.0f},
        // An unknown size leaves the bar as it was.
        StatusCase{"size_unknown", 0, 0, 5 * kMiB, 2 * kMiB, "2.00MB/s  5.00MB/0.00MB  剩余时间: 00:00:00", 0.0f},
        StatusCase{"more_than_announced", kMiB, 0, 2 * kMiB, 1024, "1.00KB/s  2.00MB/1.00MB  剩余时间: 00:00:00",
                   1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressTest, ReportsEachMultipleOfFiveATickSeesOnce) {
  const double size = 100 * kMiB;
  Tick(size, 0, 0.004 * size, 1000);   // 0: reported
  Tick(size, 0, 0.008 * size, 1000);   // 0 again: not repeated
  Tick(size, 0, 36700055, 1000);       // 34.9999 %: rate 34
  Tick(size, 0, 0.33 * size, 1000);
  Tick(size, 0, 0.41 * size, 1000);    // 35 and 40 were passed between ticks
  Tick(size, 0, 0.45 * size, 1000);    // 45: reported
  EXPECT_EQ(ReportedRates(), (std::vector<int>{0, 45}));

  // Pause and resume: what was reported is not sent again.
  dialog_->OnBnClickedPause();
  DownloadTask::Instance().onStopped();
  DownloadTask::Instance().onStarted();
  EXPECT_EQ(dialog_->m_progressBar.m_fraction, 0.0f);
  Tick(size, 0.45 * size, 0, 1000);
  Tick(size, 0.45 * size, 0.05 * size, 1000);
  EXPECT_EQ(ReportedRates(), (std::vector<int>{0, 45, 50}));
  EXPECT_EQ(server_.RejectedReports(), 0);
}

TEST_F(ProgressTest, StartedAndStoppedLooks) {
  DownloadTask::Instance().onStarted();
  EXPECT_TRUE(window().TimerRunning(1));
  EXPECT_TRUE(control(IDC_PROGRESS).IsVisible());
  EXPECT_FALSE(control(IDOK).IsVisible());
  EXPECT_TRUE(control(IDCANCEL).IsVisible());
  EXPECT_FALSE(control(IDC_DIR).IsEnabled());
  EXPECT_FALSE(control(IDC_BROWSER_BUTTON).IsEnabled());

  // A stop before any tick of the run leaves the label empty; the timer stays.
  DownloadTask::Instance().onStopped();
  EXPECT_EQ(control(IDC_STATIC).GetText(), "");
  EXPECT_TRUE(control(IDOK).IsVisible());
  EXPECT_FALSE(control(IDCANCEL).IsVisible());
  EXPECT_TRUE(control(IDC_DIR).IsEnabled());
  EXPECT_TRUE(window().TimerRunning(1));

  // Ticks with nothing running change nothing.
  const int invalidations = control(IDC_PROGRESS).invalidations();
  EXPECT_TRUE(window().FireTimer(1));
  EXPECT_EQ(control(IDC_PROGRESS).invalidations(), invalidations);
  EXPECT_EQ(control(IDC_STATIC).GetText(), "");
}

TEST_F(ProgressTest, UnpackingShowsTheEntryAndTheBytesUnpacked) {
  const std::string longPath = "/games/" + std::string(300, 'd') + "/地图/level.bin";
  dialog_->m_extract.Set({longPath, 0, 0});
  g_extractThread = true;
  dialog_->OnTimer(1);
  // An empty archive draws the bar full.
  EXPECT_EQ(dialog_->m_progressBar.m_fraction, 1.0f);
  // A path too long for the label keeps its end.
  const std::string shown = control(IDC_STATIC).GetText();
  EXPECT_LT(shown.size(), 255u);
  EXPECT_EQ(shown.substr(0, 3), "...");
  EXPECT_EQ(longPath.substr(longPath.size() - (shown.size() - 3)), shown.substr(3));

  dialog_->m_extract.Set({"/games/a.bin", 1, 4});
  dialog_->OnTimer(1);
  g_extractThread = false;
  EXPECT_EQ(control(IDC_STATIC).GetText(), "/games/a.bin");
  EXPECT_EQ(dialog_->m_progressBar.m_fraction, 0.25f);
  EXPECT_EQ(dialog_->m_progress, 0.0f);
}

}  // namespace
