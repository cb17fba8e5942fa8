/*
 * Formats one set of transfer figures into the status line, the sizes alone and the fraction for
 * the progress bar. The line carries either speed and remaining time or the reconnecting notice,
 * and the sizes appear in both. Everything is computed from the arguments, with no state kept
 * between calls.
 */
#include "ui/download_status.h"

#include <cstdio>

#include "platform/translation.h"
#include "ui/text_limits.h"

namespace {

constexpr double kMegabyte = 1048576.0;
constexpr double kKilobyte = 1024.0;
constexpr char kReconnecting[] = N_("网络中断，正在重新连接…");
// Said only when more than one address serves the file at once.
constexpr char kSourcesFormat[] = N_("  %d个下载源");

// Bytes already on disk count as done along with those just received. With 7,340,000 bytes left at
// 2,000 a second, 3,670 seconds remain, shown as 01:01:10.
std::string RemainingTime(double remoteSize, double localSize, double received, double speed) {
  // Without a speed there is no estimate, and the division below would be by zero.
  if (speed == 0) return std::string();
  double seconds = (remoteSize - received - localSize) / speed;
  // More bytes than announced: nothing is left to wait for.
  if (seconds < 0) seconds = 0;
  // The cast drops the fraction, so whole hours are taken out first, then whole minutes, and what
  // is left is under a minute.
  const long long hours = static_cast<long long>(seconds / 3600);
  seconds -= 3600.0 * static_cast<double>(hours);
  const long long minutes = static_cast<long long>(seconds / 60);
  const long long rest = static_cast<long long>(seconds - 60.0 * static_cast<double>(minutes));
  char text[kStatusTextBuffer];
  std::snprintf(text, sizeof(text), platform::Translated("剩余时间: %02lld:%02lld:%02lld"), hours, minutes, rest);
  return text;
}

// The unit switches above 1,048,576 bytes a second: that exact speed reads 1024.00KB/s, and twice
// it reads 2.00MB/s.
std::string SpeedText(double speed) {
  // Exactly one megabyte per second still reads in kilobytes.
  const bool megabytes = speed > kMegabyte;
  char text[kStatusTextBuffer];
  std::snprintf(text, sizeof(text), "%.2f%s/s", megabytes ? speed / kMegabyte : speed / kKilobyte,
                megabytes ? "MB" : "KB");
  return text;
}

}  // namespace

DownloadStatus DescribeDownload(double remoteSize, double localSize, double received, double speed,
                                bool reconnecting, int sources) {
  DownloadStatus status;
  // Resumed bytes are included, so a continued download starts where it left off: 1 MB on disk and
  // 2 MB received of 4 MB give "3.00MB/4.00MB" and a fraction of 0.75.
  const float done = static_cast<float>((received + localSize) / kMegabyte);
  const float total = static_cast<float>(remoteSize / kMegabyte);
  char sizes[kStatusTextBuffer];
  std::snprintf(sizes, sizeof(sizes), "%.2fMB/%.2fMB", static_cast<double>(done), static_cast<double>(total));
  status.sizes = sizes;

  char line[kStatusTextBuffer];
  if (reconnecting) {
    std::snprintf(line, sizeof(line), "%s  %s", platform::Translated(kReconnecting), sizes);
  } else {
    std::snprintf(line, sizeof(line), "%s  %s  %s", SpeedText(speed).c_str(), sizes,
                  RemainingTime(remoteSize, localSize, received, speed).c_str());
  }
  status.line = line;
  // Appended after the remaining time; the format brings its own two leading spaces as separator.
  // One source, or the default 0, adds nothing.
  if (!reconnecting && sources > 1) {
    char count[kStatusTextBuffer];
    std::snprintf(count, sizeof(count), platform::Translated(kSourcesFormat), sources);
    status.line += count;
  }

  // An unknown size would make the division meaningless, so hasFraction stays false and callers
  // must test it before using the fraction.
  if (remoteSize > 0) {
    status.hasFraction = true;
    const float fraction = done / total;
    // A server that sends more than it announced must not overfill the bar.
    status.fraction = fraction > 1.0f ? 1.0f : fraction;
  }
  return status;
}
