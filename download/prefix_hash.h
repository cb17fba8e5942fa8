// The manifest's SHA-256 over a partial file written out of order: the bytes
// that continue the hashed prefix are hashed as they are written; pieces that
// land further on are read back from the file once the gap before them is
// filled. Download worker thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "download/byte_ranges.h"
#include "download/sha256.h"

class PrefixHash {
 public:
  // Starts over at byte 0.
  void Reset();
  // `size` bytes at `offset` are now in the file.
  void Wrote(std::uint64_t offset, const char* data, std::size_t size);
  // Hashes up to `limit` bytes (any number, kUnknownTotal for all) of `file`
  // past the prefix hashed so far, as far as `written` holds them. False when
  // they cannot be read.
  bool CatchUp(std::FILE* file, const ByteRanges& written, std::uint64_t limit);
  std::uint64_t hashedTo() const { return hashedTo_; }
  // Where the hash stands, as "HASHED_TO:SHA256_STATE" on one line, for the
  // partial file's record: a later run goes on from there without reading
  // the prefix back. Empty where the system cannot give the state (Windows).
  std::string SaveState() const;
  // Goes on from a text SaveState gave; false, and as after Reset, for any
  // other text or where the system cannot take it.
  bool RestoreState(const std::string& state);
  std::string Hex() const { return hash_.Hex(); }

 private:
  Sha256 hash_;
  std::uint64_t hashedTo_ = 0;
  std::unique_ptr<char[]> readBuffer_;
};
