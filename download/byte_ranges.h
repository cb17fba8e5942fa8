// A set of byte ranges of a file, kept as disjoint, non-touching [begin, end)
// pairs in order. Pure; any thread.
#pragma once

#include <cstdint>
#include <map>

class ByteRanges {
 public:
  void Add(std::uint64_t begin, std::uint64_t end);
  void Remove(std::uint64_t begin, std::uint64_t end);
  void Remove(const ByteRanges& other);
  void Clear() { ranges_.clear(); }
  // Drops everything at or past `size`.
  void ClipTo(std::uint64_t size);

  std::uint64_t Covered() const;
  bool Empty() const { return ranges_.empty(); }
  // Where the range that starts at 0 ends; 0 when byte 0 is missing.
  std::uint64_t PrefixEnd() const;
  bool Covers(std::uint64_t begin, std::uint64_t end) const;
  // The first stretch of [from, end) that no range covers, as [gapBegin,
  // gapEnd); false when there is none.
  bool FirstGap(std::uint64_t from, std::uint64_t end, std::uint64_t& gapBegin, std::uint64_t& gapEnd) const;

  const std::map<std::uint64_t, std::uint64_t>& ranges() const { return ranges_; }

 private:
  std::map<std::uint64_t, std::uint64_t> ranges_;  // begin -> end
};
