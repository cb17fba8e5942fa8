/*
 * Edits and queries a map from each range's begin to its end. Add merges what overlaps or touches
 * the new range and Remove splits what it cuts, so the queries can rely on a gap between
 * neighbours. Lookups by position take the first range that begins past it, then step back one for
 * the range that may reach over it.
 */
#include "download/byte_ranges.h"

#include <iterator>

void ByteRanges::Add(std::uint64_t begin, std::uint64_t end) {
  if (begin >= end) return;
  auto it = ranges_.upper_bound(begin);
  if (it != ranges_.begin()) {
    auto before = std::prev(it);
    // Touching counts too: Add(10, 20) on [0, 10) leaves the single range [0, 20).
    if (before->second >= begin) {
      begin = before->first;
      if (before->second > end) end = before->second;
      it = ranges_.erase(before);
    }
  }
  while (it != ranges_.end() && it->first <= end) {
    if (it->second > end) end = it->second;
    it = ranges_.erase(it);
  }
  ranges_.emplace(begin, end);
}

void ByteRanges::Remove(std::uint64_t begin, std::uint64_t end) {
  if (begin >= end) return;
  auto it = ranges_.upper_bound(begin);
  if (it != ranges_.begin() && std::prev(it)->second > begin) --it;
  while (it != ranges_.end() && it->first < end) {
    const std::uint64_t from = it->first;
    const std::uint64_t to = it->second;
    it = ranges_.erase(it);
    // The pieces put back lie outside [begin, end): Remove(10, 20) on [0, 30) leaves [0, 10) and
    // [20, 30).
    if (from < begin) ranges_.emplace(from, begin);
    if (to > end) ranges_.emplace(end, to);
  }
}

void ByteRanges::Remove(const ByteRanges& other) {
  for (const auto& [begin, end] : other.ranges()) Remove(begin, end);
}

void ByteRanges::ClipTo(std::uint64_t size) {
  auto it = ranges_.lower_bound(size);
  ranges_.erase(it, ranges_.end());
  // Only the last range left can cross `size`.
  if (!ranges_.empty() && ranges_.rbegin()->second > size) ranges_.rbegin()->second = size;
}

std::uint64_t ByteRanges::Covered() const {
  std::uint64_t total = 0;
  for (const auto& [begin, end] : ranges_) total += end - begin;
  return total;
}

std::uint64_t ByteRanges::PrefixEnd() const {
  return !ranges_.empty() && ranges_.begin()->first == 0 ? ranges_.begin()->second : 0;
}

bool ByteRanges::Covers(std::uint64_t begin, std::uint64_t end) const {
  if (begin >= end) return true;
  auto it = ranges_.upper_bound(begin);
  if (it == ranges_.begin()) return false;
  --it;
  return it->first <= begin && it->second >= end;
}

bool ByteRanges::FirstGap(std::uint64_t from, std::uint64_t end, std::uint64_t& gapBegin,
                          std::uint64_t& gapEnd) const {
  std::uint64_t cursor = from;
  auto it = ranges_.upper_bound(cursor);
  // With [0, 10) and [15, 20), FirstGap(5, 30) moves the cursor to 10 and yields [10, 15).
  if (it != ranges_.begin() && std::prev(it)->second > cursor) cursor = std::prev(it)->second;
  if (cursor >= end) return false;
  gapBegin = cursor;
  gapEnd = it != ranges_.end() && it->first < end ? it->first : end;
  return true;
}
