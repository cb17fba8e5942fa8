// Hostile bytes for the signature check: either a whole file, or a signature
// blob placed in the certificate table of a well-formed PE image so that the
// PKCS#7 and Authenticode parsing is reached. Nothing may crash or read out
// of bounds, and nothing may pass: no certificate is trusted here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/authenticode.h"
#include "platform/linux/image_reader.h"
#include "tests/support/minimal_pe.h"

namespace {

X509_STORE* g_emptyStore = nullptr;

void Put32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

std::string WithSignatureBlob(const std::uint8_t* blob, std::size_t size) {
  std::string image = testing_support::MinimalPe();
  const std::size_t table = image.size();
  const std::size_t entry = (8 + size + 7) & ~std::size_t{7};
  image.resize(table + entry, '\0');
  Put32(image, table, static_cast<std::uint32_t>(8 + size));
  Put32(image, table + 4, 0x00020200);  // revision 2, PKCS#7 signed data
  image.replace(table + 8, size, reinterpret_cast<const char*>(blob), size);
  Put32(image, testing_support::kMinimalPeCertEntry, static_cast<std::uint32_t>(table));
  Put32(image, testing_support::kMinimalPeCertEntry + 4, static_cast<std::uint32_t>(entry));
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_emptyStore = X509_STORE_new();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string image;
  if (data[0] & 1) {
    image = WithSignatureBlob(data + 1, size - 1);
  } else {
    image.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  const platform::MemoryImage reader(image.data(), image.size());
  if (platform::VerifyAuthenticode(reader, g_emptyStore) == platform::SignatureCheck::kValid) {
    std::abort();
  }
  return 0;
}
