// Message digests: SHA-256 of downloads, MD5 of the activity service's
// request signatures. OpenSSL on Linux, CNG on Windows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

enum class DigestKind { kMd5, kSha256 };

// A running digest. Used by one thread at a time.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  // Starts over, as for no bytes at all.
  void Reset();
  void Update(const void* data, std::size_t size);
  // The digest of everything since the last Reset, as raw bytes; the running
  // digest stays as it was. Empty when the system failed.
  std::string Bytes() const;

 private:
  struct State;
  DigestKind kind_;
  std::unique_ptr<State> state_;
};

}  // namespace platform
