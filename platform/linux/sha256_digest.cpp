#include "platform/sha256_digest.h"

#include <cstring>

// The EVP interface cannot hand its state out; the low-level one, deprecated
// since OpenSSL 3.0, keeps it in public fields and hashes with the same
// assembly. This file alone uses it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace platform {

struct Sha256Digest::Context {
  SHA256_CTX ctx;
};

Sha256Digest::Sha256Digest() : context_(std::make_unique<Context>()) { Reset(); }

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::Reset() { SHA256_Init(&context_->ctx); }

void Sha256Digest::Update(const void* data, std::size_t size) { SHA256_Update(&context_->ctx, data, size); }

std::string Sha256Digest::Bytes() const {
  SHA256_CTX copy = context_->ctx;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  if (SHA256_Final(digest, &copy) != 1) return std::string();
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Nl and Nh count bits; data holds the pending bytes as they came, num of them.
bool Sha256Digest::Save(Sha256State& state) const {
  const SHA256_CTX& ctx = context_->ctx;
  for (int i = 0; i < 8; ++i) state.words[i] = ctx.h[i];
  state.size = (static_cast<std::uint64_t>(ctx.Nh) << 32 | ctx.Nl) >> 3;
  state.pending.assign(reinterpret_cast<const char*>(ctx.data), ctx.num);
  return true;
}

bool Sha256Digest::Restore(const Sha256State& state) {
  Reset();
  // A count of bits must fit 64 bits, and the pending bytes are what the
  // count leaves past the last whole block.
  if (state.size >> 61 != 0 || state.pending.size() != state.size % SHA256_CBLOCK) return false;
  SHA256_CTX& ctx = context_->ctx;
  for (int i = 0; i < 8; ++i) ctx.h[i] = state.words[i];
  const std::uint64_t bits = state.size << 3;
  ctx.Nl = static_cast<SHA_LONG>(bits);
  ctx.Nh = static_cast<SHA_LONG>(bits >> 32);
  std::memcpy(ctx.data, state.pending.data(), state.pending.size());
  ctx.num = static_cast<unsigned int>(state.pending.size());
  return true;
}

}  // namespace platform
