#include "install/code_trust.h"

#include "platform/code_signature.h"

bool HasTrustedSignature(const std::string& path, const platform::TrustedCerts& trustedCerts,
                         const std::string& timestampCerts) {
  return platform::HasValidCodeSignature(path, trustedCerts, timestampCerts);
}
