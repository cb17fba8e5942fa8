/*
 * Computes MD5 or SHA-256 over data fed in pieces, with Windows CNG. Reset makes a fresh hash
 * object, Update feeds it and Bytes reads the digest so far without ending it. A null hash handle
 * marks failure: Update then does nothing and Bytes returns an empty string until a Reset
 * succeeds.
 */
#include "platform/digest.h"

#include <windows.h>

#include <bcrypt.h>

namespace platform {

// One hash object of CNG, made again by Reset. The algorithm providers are
// opened once per process: opening one is the expensive part.
struct Digest::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
  }
};

namespace {

// Both providers are opened on the first call, whichever kind is asked for. One that fails to open
// stays null for the life of the process.
BCRYPT_ALG_HANDLE Provider(DigestKind kind) {
  static BCRYPT_ALG_HANDLE md5 = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    return BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0)) ? handle
                                                                                                      : nullptr;
  }();
  static BCRYPT_ALG_HANDLE sha256 = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    return BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
               ? handle
               : nullptr;
  }();
  return kind == DigestKind::kMd5 ? md5 : sha256;
}

}  // namespace

Digest::Digest(DigestKind kind) : kind_(kind), state_(std::make_unique<State>()) { Reset(); }

Digest::~Digest() = default;

void Digest::Reset() {
  if (state_->hash != nullptr) ::BCryptDestroyHash(state_->hash);
  state_->hash = nullptr;
  BCRYPT_ALG_HANDLE provider = Provider(kind_);
  if (provider == nullptr ||
      !BCRYPT_SUCCESS(::BCryptCreateHash(provider, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    state_->hash = nullptr;
  }
}

void Digest::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // CNG takes at most 4 GiB - 1 per call.
  while (state_->hash != nullptr && size > 0) {
    // Pieces are at most 1 GiB, so 2.5 GiB goes in as 1, 1 and 0.5 GiB.
    const ULONG part = static_cast<ULONG>(size > 0x40000000u ? 0x40000000u : size);
    if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), part, 0))) {
      ::BCryptDestroyHash(state_->hash);
      // The null handle also ends the loop, so no later piece is hashed after a gap.
      state_->hash = nullptr;
    }
    bytes += part;
    size -= part;
  }
}

std::string Digest::Bytes() const {
  if (state_->hash == nullptr) return std::string();
  // Finishing ends a hash object, so a duplicate is finished instead.
  BCRYPT_HASH_HANDLE copy = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptDuplicateHash(state_->hash, &copy, nullptr, 0, 0))) return std::string();
  // Room for the longer digest; MD5 fills the first 16 bytes.
  unsigned char digest[32];
  const ULONG length = kind_ == DigestKind::kMd5 ? 16 : 32;
  const bool ok = BCRYPT_SUCCESS(::BCryptFinishHash(copy, digest, length, 0));
  ::BCryptDestroyHash(copy);
  return ok ? std::string(reinterpret_cast<const char*>(digest), length) : std::string();
}

}  // namespace platform
