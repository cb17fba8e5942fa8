// Downloads one address into a directory with the downloader's transfer, the
// way the download worker does, for scripts/bench download.
// usage: orvane-download-bench URL DIR NAME
#include <cstdio>

#include "download/download_task.h"

namespace {
bool g_finished = false;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orvane-download-bench URL DIR NAME\n");
    return 2;
  }
  DownloadTask& task = DownloadTask::Instance();
  task.url = argv[1];
  task.installDir = argv[2];
  task.fileName = argv[3];
  task.diskFree = 1e18;
  task.SetOnFinished([] { g_finished = true; });
  task.Run();
  return g_finished ? 0 : 1;
}
