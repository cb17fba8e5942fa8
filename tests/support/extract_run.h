// One extraction pass over an archive, as the extraction worker runs it, with
// what it printed and every piece its progress sink heard of. Runs on the
// calling thread; one pass at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "install/extract_failure.h"

namespace testing_support {

struct ExtractRun {
  bool whole = false;  // what ZO_UncompressFile returned
  std::string printed;
  std::vector<std::pair<std::string, int>> pieces;  // output path, bytes
  std::uint64_t total = 0;                          // GetUncompressedTotal
  ExtractFailure failure;                           // the first failure the pass recorded

  // The bytes the sink heard of for `outputPath`.
  std::uint64_t BytesOf(const std::string& outputPath) const;
  // The pieces heard of for `outputPath`, in order.
  std::vector<int> PiecesOf(const std::string& outputPath) const;
};

ExtractRun RunExtraction(const std::string& archivePath);

// The pieces a whole entry of `size` bytes reaches the sink in: full 16 KiB
// pieces, the rest, then 0 at its end.
std::vector<int> WholeEntryPieces(std::uint64_t size);

}  // namespace testing_support
