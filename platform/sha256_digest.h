// A running SHA-256 whose state can be taken out and put back, so that a
// hash over a file written across several runs of the program goes on where
// the last run left it instead of reading the file again. Used by one thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Where a SHA-256 stands: its eight chaining words after the last whole
// block, how many bytes it has taken in all, and those past the last whole
// block (`size` % 64 of them), which it holds until a block is full.
struct Sha256State {
  std::uint32_t words[8] = {};
  std::uint64_t size = 0;
  std::string pending;
};

class Sha256Digest {
 public:
  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  // Starts over, as for no bytes at all.
  void Reset();
  void Update(const void* data, std::size_t size);
  // The digest of everything since the last Reset, as 32 raw bytes; the
  // running digest stays as it was. Empty when the system failed.
  std::string Bytes() const;
  // False where the system's hash keeps its state to itself (Windows).
  bool Save(Sha256State& state) const;
  // Goes on from `state`; false, and as after Reset, for a state no SHA-256
  // can be in or where the system cannot take one.
  bool Restore(const Sha256State& state);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace platform
