// The status line of a running download, from one reading of the task's
// figures. Pure; any thread.
#pragma once

#include <string>

struct DownloadStatus {
  std::string line;   // "speed  sizes  remaining time"
  std::string sizes;  // "done MB/total MB", shown alone once the transfer stops
  bool hasFraction = false;  // false when the remote size is unknown (not above 0)
  float fraction = 0.0f;     // done / total, in single precision, at most 1
};

// remoteSize: the file's size; localSize: bytes already on disk when the
// transfer began; received: bytes of this transfer; speed: bytes per second;
// reconnecting: nothing arrives and a connection is being made again, which
// the line says in place of the speed and the remaining time; sources: how
// many addresses serve the file at once, said when more than one.
DownloadStatus DescribeDownload(double remoteSize, double localSize, double received, double speed,
                                bool reconnecting = false, int sources = 0);
