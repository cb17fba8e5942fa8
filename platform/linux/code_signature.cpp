#include "platform/code_signature.h"

#include <openssl/err.h>

#include "platform/linux/authenticode.h"
#include "platform/linux/image_reader.h"

namespace platform {

SignatureCheck CheckCodeSignature(const std::string& path, const TrustedCerts& trustedCerts,
                                  const std::string& timestampCertsPath) {
  FileImage image(path);
  X509Store trusted = LoadTrustedCertificates(trustedCerts);
  // A missing or empty file only takes away authorities: the trusted
  // certificates still vouch for timestamps.
  X509Store timestampAuthorities =
      timestampCertsPath.empty() ? nullptr : LoadTrustedCertificates(TrustedCerts::File(timestampCertsPath));
  // Unreadable trusted certificates are said before anything about the file:
  // no file could pass.
  const SignatureCheck check =
      !image.ok() ? SignatureCheck::kUnreadable
      : trusted == nullptr
          ? SignatureCheck::kNoTrustedCerts
          : VerifyAuthenticode(image, trusted.get(), timestampAuthorities.get());
  // Leave no failure behind in this thread's OpenSSL error queue for the next caller.
  ERR_clear_error();
  return check;
}

}  // namespace platform
