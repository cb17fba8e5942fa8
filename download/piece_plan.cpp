/*
 * Hands out ranges of the file, taking a gap in what is written or in flight before it splits a
 * running piece. A dropped piece leaves the map, so whatever of it was not marked written becomes
 * a gap again.
 */
#include "download/piece_plan.h"

#include <algorithm>

void PiecePlan::Reset(std::uint64_t total, const ByteRanges& written) {
  total_ = total;
  written_ = written;
  pieces_.clear();
}

ByteRanges PiecePlan::Claimed() const {
  ByteRanges claimed = written_;
  for (const auto& [id, piece] : pieces_) claimed.Add(piece.begin, piece.end);
  return claimed;
}

std::uint64_t PiecePlan::Unclaimed() const {
  if (total_ == kUnknownTotal) return kUnknownTotal;
  return total_ - Claimed().Covered();
}

void PiecePlan::SetFirst(std::uint64_t begin, std::uint64_t end) {
  firstBegin_ = begin / unit_ * unit_;
  // With a unit of 4, [5, 9) becomes [4, 12). An end too near the largest value would overflow
  // when rounded up, so it becomes kUnknownTotal.
  firstEnd_ = end > kUnknownTotal - unit_ ? kUnknownTotal : (end + unit_ - 1) / unit_ * unit_;
}

void PiecePlan::SetHorizon(std::uint64_t horizon) {
  horizon_ = horizon > kUnknownTotal - unit_ ? kUnknownTotal : (horizon + unit_ - 1) / unit_ * unit_;
}

bool PiecePlan::Take(std::uint64_t maxBytes, std::uint64_t minSplit, int& id) {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  const ByteRanges claimed = Claimed();
  if ((firstBegin_ < firstEnd_ && claimed.FirstGap(firstBegin_, std::min(firstEnd_, total_), begin, end)) ||
      claimed.FirstGap(0, std::min(horizon_, total_), begin, end)) {
    if (end - begin > maxBytes) {
      // At least one whole unit, however small the piece asked for.
      const std::uint64_t bytes = std::max(unit_, maxBytes / unit_ * unit_);
      end = std::min(end, begin + bytes);
    }
    id = nextId_++;
    pieces_[id] = Piece{begin, begin, end};
    return true;
  }
  Piece* slowest = nullptr;
  for (auto& [pieceId, piece] : pieces_) {
    if (slowest == nullptr || piece.end - piece.next > slowest->end - slowest->next) slowest = &piece;
  }
  if (slowest == nullptr || slowest->end - slowest->next < 2 * minSplit) return false;
  std::uint64_t middle = slowest->next + (slowest->end - slowest->next) / 2;
  // With 0 to 10 still to come and a unit of 4, the middle 5 moves up to 8 and the new piece is
  // [8, 10).
  if (middle % unit_ != 0) middle += unit_ - middle % unit_;
  if (middle >= slowest->end) return false;
  id = nextId_++;
  // The new piece takes the old end, so it must be made before that end shrinks.
  pieces_[id] = Piece{middle, middle, slowest->end};
  slowest->end = middle;
  return true;
}
