// Arbitrary bytes as a manifest: the parse must never read out of bounds, and
// whatever it accepts must be a plain file name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "download/download_task.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DownloadTask& task = DownloadTask::Instance();
  task.url.clear();
  task.fileName.clear();
  if (task.ParseManifest(std::string(reinterpret_cast<const char*>(data), size))) {
    if (task.fileName.find_first_of("/\\") != std::string::npos || task.fileName == "..") {
      std::abort();
    }
  }
  return 0;
}
