/*
 * Checks a file's code signature against the certificates that settings::TrustedCerts() returns at
 * the call.
 */
#include "app/code_trust.h"

#include "app/settings.h"
#include "platform/code_signature.h"

bool HasTrustedSignature(const std::string& path) {
  return platform::HasValidCodeSignature(path, settings::TrustedCerts());
}
