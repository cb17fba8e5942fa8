// SHA-256 of the bytes of a download, taken as they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <openssl/evp.h>

class Sha256 {
 public:
  Sha256();
  // Starts over, as for no bytes at all.
  void Reset();
  void Update(const void* data, std::size_t size);
  // The digest of everything since the last Reset, in lowercase hexadecimal.
  // Leaves the running digest as it was.
  std::string Hex() const;
  // Adds the first `size` bytes of the file at `path`; false when they cannot
  // all be read.
  bool UpdateFromFile(const std::string& path, std::uint64_t size);

 private:
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};
