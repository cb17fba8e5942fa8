// SHA-256 of the bytes of a download, taken as they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sha256_digest.h"

class Sha256 {
 public:
  Sha256() = default;
  // Starts over, as for no bytes at all.
  void Reset() { digest_.Reset(); }
  void Update(const void* data, std::size_t size) { digest_.Update(data, size); }
  // The digest of everything since the last Reset, in lowercase hexadecimal.
  // Leaves the running digest as it was.
  std::string Hex() const;
  // The running state as one word of lowercase hexadecimal, the bytes hashed
  // so far and those short of a whole block included, for a record to go on
  // from in a later run; empty where the system cannot give it (Windows).
  std::string SaveState() const;
  // Goes on from a state SaveState gave; false, and as after Reset, for any
  // other text or where the system cannot take it.
  bool RestoreState(const std::string& state);
  // The same from a state already read.
  bool RestoreState(const platform::Sha256State& state) { return digest_.Restore(state); }
  // Adds the first `size` bytes of the file at `path`; false when they cannot
  // all be read.
  bool UpdateFromFile(const std::string& path, std::uint64_t size);
  // The digest of `bytes` alone, in lowercase hexadecimal.
  static std::string HexOf(const std::string& bytes);

 private:
  platform::Sha256Digest digest_;
};
