/*
 * Computes an MD5 or SHA-256 digest piece by piece with OpenSSL's EVP interface. The constructor
 * starts the run through Reset, Update feeds it, and Bytes gives the raw digest of everything so
 * far. Without a context, Reset and Update do nothing and Bytes returns an empty string.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

namespace platform {

struct Digest::State {
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

Digest::Digest(DigestKind kind) : kind_(kind), state_(std::make_unique<State>()) { Reset(); }

Digest::~Digest() = default;

void Digest::Reset() {
  if (state_->ctx == nullptr) return;
  EVP_DigestInit_ex(state_->ctx.get(), kind_ == DigestKind::kMd5 ? EVP_md5() : EVP_sha256(), nullptr);
}

void Digest::Update(const void* data, std::size_t size) {
  if (state_->ctx != nullptr) EVP_DigestUpdate(state_->ctx.get(), data, size);
}

std::string Digest::Bytes() const {
  // Finalising ends a context, so it is done on a copy: after "a", Bytes and "b", a second Bytes
  // gives the digest of "ab".
  std::unique_ptr<EVP_MD_CTX, State::Free> copy(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (state_->ctx == nullptr || copy == nullptr ||
      EVP_MD_CTX_copy_ex(copy.get(), state_->ctx.get()) != 1 ||
      EVP_DigestFinal_ex(copy.get(), digest, &length) != 1) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace platform
