#include "platform/code_signature.h"

#include <openssl/err.h>

#include "platform/linux/authenticode.h"
#include "platform/linux/image_reader.h"

namespace platform {

bool HasValidCodeSignature(const std::string& path, const TrustedCerts& trustedCerts) {
  FileImage image(path);
  X509Store trusted = LoadTrustedCertificates(trustedCerts);
  const bool valid = image.ok() && trusted != nullptr &&
                     VerifyAuthenticode(image, trusted.get()) == SignatureCheck::kValid;
  // Leave no failure behind in this thread's OpenSSL error queue for the next caller.
  ERR_clear_error();
  return valid;
}

}  // namespace platform
