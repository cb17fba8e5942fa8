/*
 * Passes a program's signature check on to the platform layer and words its result as one line
 * that starts with the path.
 */
#include "install/code_trust.h"

#include "platform/code_signature.h"

platform::SignatureCheck CheckProgramSignature(const std::string& path, const platform::TrustedCerts& trustedCerts,
                                               const std::string& timestampCerts) {
  return platform::CheckCodeSignature(path, trustedCerts, timestampCerts);
}

std::string SignatureRefusalReason(const std::string& path, platform::SignatureCheck check,
                                   const platform::TrustedCerts& trustedCerts) {
  std::string reason = path + ": " + platform::ToString(check);
  // The value is added only for the file form, where it tells which certificates' file to look at.
  if (check == platform::SignatureCheck::kNoTrustedCerts &&
      trustedCerts.form == platform::TrustedCerts::Form::kFile) {
    reason += " (" + trustedCerts.value + ")";
  }
  return reason;
}
