#include "download/sha256.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"

namespace {

constexpr std::size_t kReadBytes = 1024 * 1024;

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { Reset(); }

void Sha256::Reset() {
  if (ctx_ != nullptr) EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
}

void Sha256::Update(const void* data, std::size_t size) {
  if (ctx_ != nullptr) EVP_DigestUpdate(ctx_.get(), data, size);
}

std::string Sha256::Hex() const {
  std::unique_ptr<EVP_MD_CTX, Free> copy(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (ctx_ == nullptr || copy == nullptr || EVP_MD_CTX_copy_ex(copy.get(), ctx_.get()) != 1 ||
      EVP_DigestFinal_ex(copy.get(), digest, &length) != 1) {
    return std::string();
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

bool Sha256::UpdateFromFile(const std::string& path, std::uint64_t size) {
  platform::FileHandle file = platform::OpenFileForRead(path);
  if (!file) return false;
  std::unique_ptr<char[]> buffer(new char[kReadBytes]);
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kReadBytes));
    if (std::fread(buffer.get(), 1, want, file.get()) != want) return false;
    Update(buffer.get(), want);
    size -= want;
  }
  return true;
}
