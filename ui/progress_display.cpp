// The window's reactions to the transfer starting and stopping, and the
// one-second tick with the download and extraction displays.
#include <cstddef>
#include <cstdint>
#include <string>

#include "download/download_task.h"
#include "download/task_slots.h"
#include "platform/thread_check.h"
#include "platform/translation.h"
#include "report/request_signing.h"
#include "ui/download_status.h"
#include "ui/main_dialog.h"
#include "ui/task_callbacks.h"
#include "ui/text_limits.h"
#include "ui/window_calls.h"

namespace {

constexpr int kProgressTimer = 1;
constexpr int kTickMilliseconds = 1000;
constexpr char kEllipsis[] = "...";
constexpr char kPaused[] = N_("已暂停");

// An output path too long for the label keeps its end, where the file's name
// is, cut at a character boundary.
std::string FitPath(const std::string& path) {
  if (path.size() < kStatusTextBuffer) return path;
  std::size_t from = path.size() - (kStatusTextBuffer - 1 - (sizeof(kEllipsis) - 1));
  while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) ++from;
  return kEllipsis + path.substr(from);
}

}  // namespace

void OnDownloadStarted() {
  WithMainDialog([](DEZIvuravoruzOvi& dialog) {
    dialog.SetStatusText(std::string(), false);
    dialog.EnableDirectoryChoice(false);
    dialog.m_progress = 0.0f;
    dialog.m_progressBar.m_fraction = 0.0f;
    dialog.m_progressBar.control()->Show(true);
    dialog.ShowLargeButtons(false, true, false);
    dialog.window()->Update();
    // One timer for the whole run: a resumed transfer keeps the running one.
    if (dialog.m_timerId == 0) {
      dialog.m_timerId = dialog.window()->StartTimer(kProgressTimer, kTickMilliseconds);
    }
  });
}

void OnDownloadStopped() {
  WithMainDialog([](DEZIvuravoruzOvi& dialog) {
    // Paused by the player, the line says so; a transfer that gave up keeps
    // the sizes alone.
    std::string text = dialog.m_statusText;
    if (DownloadTask::Instance().abortRequested.load()) {
      const std::string paused = platform::Translated(kPaused);
      text = text.empty() ? paused : paused + "  " + text;
    }
    dialog.SetStatusText(text, false);
    dialog.EnableDirectoryChoice(true);
    dialog.ShowLargeButtons(true, false, false);
    dialog.window()->Update();
  });
}

void DEZIvuravoruzOvi::OnTimer(int timerId) {
  platform::ExpectUiThread(__func__);
  if (timerId != kProgressTimer) return;
  if (DownloadTask::Instance().running.load()) ShowDownloadProgress();
  if (g_extractThread.load()) ShowExtractProgress();
  if (m_phase == kPhaseExtracted) CompleteInstallation();
}

void DEZIvuravoruzOvi::ShowDownloadProgress() {
  const TransferProgressValues figures = DownloadTask::Instance().progress.Read();
  const DownloadStatus status =
      DescribeDownload(figures.remoteSize, figures.localSize, figures.received, figures.speed, figures.reconnecting,
                       figures.sources);

  // An archive installed as it downloads: the line names the entry being
  // written, and the bar counts the game's bytes with the archive's.
  const bool installing = figures.installTotal > 0;
  SetStatusText(installing && !figures.installing.empty() ? status.line + "  " + FitPath(figures.installing)
                                                          : status.line,
                true);

  if (status.hasFraction) m_progress = status.fraction;
  m_progressBar.m_fraction = m_progress;
  if (installing && status.hasFraction && figures.remoteSize > 0) {
    m_progressBar.m_fraction = static_cast<float>((figures.localSize + figures.received + figures.installed) /
                                                  (figures.remoteSize + figures.installTotal));
  }
  m_progressBar.control()->Invalidate(true);

  m_statusText = status.sizes;

  // Only a tick that sees a multiple of five reports it, once per run: one the
  // fraction passes between two ticks is never sent.
  const int rate = static_cast<int>(m_progress * 100.0f);
  if (rate % 5 == 0 && m_reportedPercents.count(rate) == 0) {
    DownloadTask::Instance().PushNums(BuildRateReport(m_settings.signingKey, m_uid, rate));
    // Counted as reported whatever became of the request: none is repeated.
    m_reportedPercents.insert(rate);
  }
}

void DEZIvuravoruzOvi::ShowExtractProgress() {
  const ExtractProgressValues done = m_extract.Read();
  SetStatusText(FitPath(done.name), false);

  const float fraction = done.total == 0 ? 1.0f
                                         : static_cast<float>(static_cast<double>(done.bytes) /
                                                              static_cast<double>(done.total));
  m_progressBar.m_fraction = fraction;
  m_progressBar.control()->Invalidate(true);
  m_window->Update();
}
