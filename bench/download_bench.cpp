// Downloads one address into a directory with the downloader's transfer, the
// way the download worker does, for scripts/bench download and mirrors. With
// a Metalink document, its mirrors and piece hashes are used as a vouched-for
// one would be, and the last line says what the transfer took and how many
// pieces were bad.
// usage: orvane-download-bench URL DIR NAME [METALINK]
#include <cstdio>
#include <fstream>
#include <sstream>

#include "download/download_task.h"
#include "download/metalink.h"

namespace {
bool g_finished = false;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: orvane-download-bench URL DIR NAME [METALINK]\n");
    return 2;
  }
  DownloadTask& task = DownloadTask::Instance();
  task.url = argv[1];
  task.installDir = argv[2];
  task.fileName = argv[3];
  task.diskFree = 1e18;
  if (argc == 5) {
    std::ifstream file(argv[4], std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    Metalink metalink;
    std::string reason;
    if (!ParseMetalink(text.str(), metalink, reason)) {
      std::fprintf(stderr, "orvane-download-bench: %s: %s\n", argv[4], reason.c_str());
      return 2;
    }
    task.expectedSize = static_cast<double>(metalink.size);
    task.expectedSha256 = metalink.sha256;
    task.metalink = metalink;
  }
  task.SetOnFinished([] { g_finished = true; });
  task.Run();
  if (argc == 5) {
    std::printf("received %llu bytes, %d bad pieces\n", static_cast<unsigned long long>(task.cost.received),
                task.cost.badPieces);
  }
  return g_finished ? 0 : 1;
}
