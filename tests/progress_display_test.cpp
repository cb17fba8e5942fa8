// The status line, the bar and the progress reports of the one-second tick,
// and the display of the unpacking.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "install/install_outcome.h"
#include "tests/support/window_fixture.h"
#include "ui/resource_ids.h"

namespace {

constexpr double kMiB = 1048576.0;

// The rates of the reports the server accepted, in arrival order; each must
// carry the window's identifier.
std::vector<int> ReportedRates(const demo::Server& server, const std::string& uid) {
  std::vector<int> rates;
  for (const demo::Report& report : server.Reports()) {
    EXPECT_EQ(report.uid, uid);
    rates.push_back(report.rate);
  }
  return rates;
}

class ProgressTest : public testing_support::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    demo::Options options;
    options.virtualSize = 1000;
    CreateWindow(options);
  }

  // One tick while a transfer runs with these figures.
  void Tick(double remoteSize, double localSize, double received, double speed, bool reconnecting = false,
            int sources = 0) {
    DownloadTask& task = DownloadTask::Instance();
    TransferProgressValues figures;
    figures.remoteSize = remoteSize;
    figures.localSize = localSize;
    figures.received = received;
    figures.speed = speed;
    figures.reconnecting = reconnecting;
    figures.sources = sources;
    task.progress.Set(figures);
    task.running = true;
    dialog_->OnTimer(1);
    task.running = false;
  }

  std::vector<int> ReportedRates() const { return ::ReportedRates(server_, dialog_->m_uid); }
};

struct StatusCase {
  const char* name;
  double remoteSize, localSize, received, speed;
  const char* line;
  float fraction;  // of the bar afterwards; it starts at 0
  bool reconnecting = false;
  int sources = 0;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusLineTest : public ProgressTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLineTest, ShowsSpeedSizesAndRemainingTime) {
  const StatusCase& c = GetParam();
  Tick(c.remoteSize, c.localSize, c.received, c.speed, c.reconnecting, c.sources);
  EXPECT_EQ(control(IDC_STATIC).GetText(), c.line);
  EXPECT_FLOAT_EQ(dialog_->m_progressBar.m_fraction, c.fraction);
  EXPECT_EQ(dialog_->m_progress, dialog_->m_progressBar.m_fraction);
  // The sizes alone are what a stop shows.
  EXPECT_NE(std::string(c.line).find("  " + dialog_->m_statusText), std::string::npos);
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
                   1.0f},
        // Nothing arrives while a connection is made again: no speed or time to show.
        StatusCase{"reconnecting", 10 * kMiB, kMiB, kMiB, 1024, "网络中断，正在重新连接…  2.00MB/10.00MB", 0.2f,
                   true},
        // Several addresses at once are counted; one is not mentioned.
        StatusCase{"three_sources", 10 * kMiB, 0, kMiB, 2 * kMiB,
                   "2.00MB/s  1.00MB/10.00MB  剩余时间: 00:00:04  3个下载源", 0.1f, false, 3},
        StatusCase{"one_source", 10 * kMiB, 0, kMiB, 2 * kMiB, "2.00MB/s  1.00MB/10.00MB  剩余时间: 00:00:04", 0.1f,
                   false, 1},
        StatusCase{"reconnecting_with_sources", 10 * kMiB, kMiB, kMiB, 1024,
                   "网络中断，正在重新连接…  2.00MB/10.00MB", 0.2f, true, 2}),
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

// An archive installed while it downloads: one bar for the archive's bytes
// and the game's, the entry named from the game's folder after the download's
// figures, and the reports still by the download alone.
TEST_F(ProgressTest, InstallingWhileDownloadingShowsBothOnOneBar) {
  dialog_->m_dirText = "/games/Orvane2";
  TransferProgressValues figures;
  figures.remoteSize = 10 * kMiB;
  figures.received = 5 * kMiB;
  figures.speed = 2 * kMiB;
  figures.installTotal = 30 * kMiB;
  figures.installed = 3 * kMiB;
  figures.installing = "/games/Orvane2/data/地图.pak";
  DownloadTask& task = DownloadTask::Instance();
  task.progress.Set(figures);
  task.running = true;
  dialog_->OnTimer(1);
  task.running = false;
  EXPECT_EQ(control(IDC_STATIC).GetText(), "2.00MB/s  5.00MB/10.00MB  剩余时间: 00:00:02  data/地图.pak");
  EXPECT_FLOAT_EQ(dialog_->m_progressBar.m_fraction, 0.2f);  // (5 + 3) / (10 + 30)
  EXPECT_FLOAT_EQ(dialog_->m_progress, 0.5f);
  EXPECT_EQ(ReportedRates(), (std::vector<int>{50}));
}

// A download whose partial file is started over, watched by the tick as
// often as the window's loop turns: the status line never shows more than the
// file, and a report of 100 is sent only once the whole file is there.
struct StartOverCase {
  const char* name;
  std::size_t partialBytes;
  bool ignoreRange;
};

void PrintTo(const StartOverCase& c, std::ostream* out) { *out << c.name; }

constexpr std::size_t kStartOverFileSize = 3 * 1024 * 1024 + 123;

class StartOverProgressTest : public testing_support::WindowFixture,
                              public ::testing::WithParamInterface<StartOverCase> {};

TEST_P(StartOverProgressTest, NeverShowsOrReportsMoreThanTheFile) {
  const StartOverCase& c = GetParam();
  demo::Options options;
  options.virtualSize = kStartOverFileSize;
  options.fileName = "setup.exe";
  // Slow enough for many ticks while the transfer runs.
  options.bytesPerSecond = 4 * 1024 * 1024;
  CreateWindow(options);
  server_.faults().ignoreRange = c.ignoreRange;
  const std::string installDir = sandbox_ / "game/Orvane2国际版";
  std::filesystem::create_directories(installDir);
  testing_support::WriteFile(installDir + "/setup.exe.tmp", std::string(c.partialBytes, 'x'));

  PressStart(sandbox_ / "game");
  int ticksMidTransfer = 0;
  std::string shownOverTheTotal;  // the first such status line
  std::size_t hundredsSent = 0;
  int hundredsBeforeTheEnd = 0;
  ASSERT_TRUE(PumpUntil([&] {
    dialog_->OnTimer(1);
    double done = 0;
    double total = 0;
    if (std::sscanf(dialog_->m_statusText.c_str(), "%lfMB/%lfMB", &done, &total) == 2) {
      if (done < total) ++ticksMidTransfer;
      if (done > total && shownOverTheTotal.empty()) shownOverTheTotal = dialog_->m_statusText;
    }
    const std::vector<int> rates = ReportedRates(server_, dialog_->m_uid);
    const std::size_t hundreds = static_cast<std::size_t>(std::count(rates.begin(), rates.end(), 100));
    if (hundreds > hundredsSent) {
      // Read after the tick: the figures only grow, so they show the whole
      // file now if the tick saw it.
      const TransferProgressValues seen = DownloadTask::Instance().progress.Read();
      if (seen.localSize + seen.received != seen.remoteSize) ++hundredsBeforeTheEnd;
      hundredsSent = hundreds;
    }
    return GetInstallOutcome() == InstallOutcome::kInstallerReady;
  }));

  EXPECT_GT(ticksMidTransfer, 0) << "the transfer was never seen under way";
  EXPECT_EQ(shownOverTheTotal, "");
  EXPECT_EQ(hundredsBeforeTheEnd, 0);
  EXPECT_EQ(std::filesystem::file_size(installDir + "/setup.exe"), kStartOverFileSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartOverProgressTest,
                         ::testing::Values(StartOverCase{"partial_larger_than_file", kStartOverFileSize + 100, false},
                                           StartOverCase{"range_ignored", 1000000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
