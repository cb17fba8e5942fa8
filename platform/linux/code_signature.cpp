#include "platform/code_signature.h"

#include <openssl/err.h>

#include "platform/linux/authenticode.h"
#include "platform/linux/image_reader.h"

namespace platform {

bool HasValidCodeSignature(const std::string& path, const TrustedCerts& trustedCerts,
                           const std::string& timestampCertsPath) {
  FileImage image(path);
  X509Store trusted = LoadTrustedCertificates(trustedCerts);
  // A missing or empty file only takes away authorities: the trusted
  // certificates still vouch for timestamps.
  X509Store timestampAuthorities =
      timestampCertsPath.empty() ? nullptr : LoadTrustedCertificates(TrustedCerts::File(timestampCertsPath));
  const bool valid = image.ok() && trusted != nullptr &&
                     VerifyAuthenticode(image, trusted.get(), timestampAuthorities.get()) ==
                         SignatureCheck::kValid;
  // Leave no failure behind in this thread's OpenSSL error queue for the next caller.
  ERR_clear_error();
  return valid;
}

}  // namespace platform
