// Hostile bytes for the signature check: either a whole file, or a signature
// blob placed in the certificate table of a well-formed PE image so that the
// PKCS#7 and Authenticode parsing is reached (authenticode_seeds.cpp makes
// real signatures to start from). Nothing may crash, read out of bounds or
// leak, and nothing may pass: no certificate is trusted here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/authenticode.h"
#include "platform/linux/image_reader.h"
#include "tests/support/minimal_pe.h"

namespace {

X509_STORE* g_emptyStore = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_emptyStore = X509_STORE_new();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string image;
  if (data[0] & 1) {
    image = testing_support::WithCertificateTable(
        testing_support::MinimalPe(),
        testing_support::CertificateEntry(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
  } else {
    image.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  const platform::MemoryImage reader(image.data(), image.size());
  if (platform::VerifyAuthenticode(reader, g_emptyStore, g_emptyStore) == platform::SignatureCheck::kValid) {
    std::abort();
  }
  return 0;
}
