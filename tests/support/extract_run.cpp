/*
 * Runs one extraction and gathers its result, its printed output and the pieces reported to the
 * progress hook. The hook is a plain function pointer and can carry no context, so Record finds
 * the current run through g_pieces, which is set before the hook is installed and cleared after it
 * is removed.
 */
#include "tests/support/extract_run.h"

#include <gtest/gtest.h>

#include "install/extract_display.h"
#include "install/unzip_archive.h"

namespace testing_support {

namespace {

std::vector<std::pair<std::string, int>>* g_pieces = nullptr;

void Record(const char* outputPath, int bytes) { g_pieces->emplace_back(outputPath, bytes); }

}  // namespace

std::uint64_t ExtractRun::BytesOf(const std::string& outputPath) const {
  std::uint64_t bytes = 0;
  // The closing 0 of an entry adds nothing to the sum.
  for (int n : PiecesOf(outputPath)) bytes += static_cast<std::uint64_t>(n);
  return bytes;
}

std::vector<int> ExtractRun::PiecesOf(const std::string& outputPath) const {
  std::vector<int> of;
  for (const auto& piece : pieces) {
    if (piece.first == outputPath) of.push_back(piece.second);
  }
  return of;
}

ExtractRun RunExtraction(const std::string& archivePath) {
  ExtractRun run;
  run.total = GetUncompressedTotal(archivePath.c_str());
  g_pieces = &run.pieces;
  g_extractProgress = &Record;
  ::testing::internal::CaptureStdout();
  run.whole = ZO_UncompressFile(archivePath.c_str(), &run.failure);
  run.printed = ::testing::internal::GetCapturedStdout();
  g_extractProgress = nullptr;
  g_pieces = nullptr;
  return run;
}

// For 40000 bytes this gives 16384, 16384, 7232, 0; for 16384 it gives 16384, 0; an empty entry
// gives just the 0.
std::vector<int> WholeEntryPieces(std::uint64_t size) {
  constexpr std::uint64_t kPiece = 16384;
  std::vector<int> pieces;
  for (std::uint64_t at = 0; at < size; at += kPiece) {
    pieces.push_back(static_cast<int>(std::min(kPiece, size - at)));
  }
  pieces.push_back(0);
  return pieces;
}

}  // namespace testing_support
