#include "platform/sha256_digest.h"

#include "platform/digest.h"

namespace platform {

// CNG keeps a hash's state to itself: this one hashes, but cannot be saved.
struct Sha256Digest::Context {
  Digest digest{DigestKind::kSha256};
};

Sha256Digest::Sha256Digest() : context_(std::make_unique<Context>()) {}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::Reset() { context_->digest.Reset(); }

void Sha256Digest::Update(const void* data, std::size_t size) { context_->digest.Update(data, size); }

std::string Sha256Digest::Bytes() const { return context_->digest.Bytes(); }

bool Sha256Digest::Save(Sha256State&) const { return false; }

bool Sha256Digest::Restore(const Sha256State&) {
  Reset();
  return false;
}

}  // namespace platform
