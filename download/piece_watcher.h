// Whoever reads a file while its verified pieces arrive (an archive installed
// as it downloads) and the transfer that fetches it: the reader says what it
// waits for, how far ahead the transfer may run and which bytes it no longer
// needs; the transfer says which pieces are verified. Every call comes from
// the download worker thread; implementations share their state with their
// own threads under their own lock.
#pragma once

#include <cstdint>

#include "download/byte_ranges.h"
#include "download/piece_record.h"

class PieceWatcher {
 public:
  // Before the first request, with what the partial file holds. Returns the
  // released pieces that must be fetched again (what was made of them is
  // gone or not whole); the transfer forgets that it had them.
  virtual ByteRanges Begin(const PieceRecord& record) = 0;
  // The verified pieces now in the partial file, and how far the whole
  // file's hash has read them (the file's size when no hash is kept).
  virtual void Verified(const ByteRanges& written, std::uint64_t hashedTo) = 0;
  // What the reader waits for, to be fetched before anything else (an empty
  // range when nothing), and the first byte it may not yet be fetched past.
  virtual void Wanted(std::uint64_t& begin, std::uint64_t& end, std::uint64_t& horizon) = 0;
  // Verified and hashed bytes no reader will need again: their space may be
  // given back.
  virtual ByteRanges Releasable() = 0;
  // The reader has stopped for good: there is no point in fetching on.
  virtual bool Stopped() = 0;
  // The transfer is over; a reader still waiting gives up unless `complete`.
  virtual void TransferEnded(bool complete) = 0;

 protected:
  ~PieceWatcher() = default;
};
