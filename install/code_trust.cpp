#include "install/code_trust.h"

bool HasTrustedSignature(const std::string& path, const platform::TrustedCerts& trustedCerts) {
  return platform::HasValidCodeSignature(path, trustedCerts);
}
