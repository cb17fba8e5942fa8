// Which bytes of the file each connection fetches: pieces handed out in file
// order as connections free up and, once every byte is handed out, the back
// half of the piece with most still to come, so that the slowest connection
// does not hold up the end. Pure; download worker thread.
#pragma once

#include <cstdint>
#include <limits>
#include <map>

#include "download/byte_ranges.h"

// The size of a file whose server announced none: its end is never reached.
constexpr std::uint64_t kUnknownTotal = std::numeric_limits<std::uint64_t>::max();

struct Piece {
  std::uint64_t begin = 0;  // where it was asked from
  std::uint64_t next = 0;   // the next byte to arrive
  std::uint64_t end = 0;    // shrinks when its back half is handed to another connection
};

class PiecePlan {
 public:
  // A file of `total` bytes (kUnknownTotal when unknown) of which `written`
  // are in the partial file already. Forgets every piece in flight.
  void Reset(std::uint64_t total, const ByteRanges& written);
  // Pieces begin and end only at multiples of `unit` (or the file's end), so
  // that each verified piece is fetched whole, in order, by one connection.
  // 1, the default, is any byte. Holds across Reset.
  void SetAlignment(std::uint64_t unit) { unit_ = unit == 0 ? 1 : unit; }
  // What a reader of the file waits for, [begin, end), is handed out before
  // anything else; nothing at or past `horizon` is handed out otherwise, so
  // that the file runs no further ahead of its reader than that. Both are
  // widened to whole units. Hold across Reset.
  void SetFirst(std::uint64_t begin, std::uint64_t end);
  void SetHorizon(std::uint64_t horizon);

  // A new piece of at most `maxBytes` for a free connection into `id`: the
  // first bytes neither written nor in flight, of those asked first and then
  // of those before the horizon; when there are none, the back half of the
  // piece with most to come, if at least 2 * `minSplit` are.
  bool Take(std::uint64_t maxBytes, std::uint64_t minSplit, int& id);
  const Piece& piece(int id) const { return pieces_.at(id); }
  // `bytes` more of the piece arrived (at its `next`).
  void Arrived(int id, std::uint64_t bytes) { pieces_.at(id).next += bytes; }
  // Bytes now in the partial file.
  void Written(std::uint64_t begin, std::uint64_t end) { written_.Add(begin, end); }
  // Every byte of the piece has arrived (false for a piece no longer planned).
  bool Done(int id) const {
    const auto found = pieces_.find(id);
    return found != pieces_.end() && found->second.next >= found->second.end;
  }
  // The piece's connection is done with it; what did not arrive is handed out again.
  void Drop(int id) { pieces_.erase(id); }

  std::uint64_t total() const { return total_; }
  const ByteRanges& written() const { return written_; }
  bool InFlight() const { return !pieces_.empty(); }
  // Every byte of a file of known size is in the partial file.
  bool Complete() const { return total_ != kUnknownTotal && written_.Covers(0, total_); }
  // Bytes neither written nor in flight, for sizing pieces.
  std::uint64_t Unclaimed() const;

 private:
  ByteRanges Claimed() const;

  std::uint64_t total_ = 0;
  ByteRanges written_;
  std::map<int, Piece> pieces_;
  int nextId_ = 0;
  std::uint64_t unit_ = 1;
  std::uint64_t firstBegin_ = 0;
  std::uint64_t firstEnd_ = 0;
  std::uint64_t horizon_ = kUnknownTotal;
};
