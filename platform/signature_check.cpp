/*
 * Turns a verdict of the signature check into a fixed English phrase; the phrases are string
 * literals, so the caller never frees them.
 */
#include "platform/signature_check.h"

namespace platform {

const char* ToString(SignatureCheck check) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a verdict added without a phrase.
  switch (check) {
    case SignatureCheck::kValid: return "valid";
    case SignatureCheck::kUnreadable: return "file cannot be read";
    case SignatureCheck::kNotPe: return "not a Windows program";
    case SignatureCheck::kUnsigned: return "unsigned";
    case SignatureCheck::kMalformed: return "malformed signature";
    case SignatureCheck::kUnsupportedDigest: return "digest weaker than SHA-256";
    case SignatureCheck::kDigestMismatch: return "file changed after signing";
    case SignatureCheck::kBadSignature: return "signature does not verify";
    case SignatureCheck::kUntrusted: return "signature by an untrusted publisher";
    case SignatureCheck::kOutOfDate: return "signer's certificate out of date";
    // Its own words: the publisher is known, but used the wrong certificate.
    case SignatureCheck::kNotForCodeSigning: return "signer's certificate does not allow code signing";
    case SignatureCheck::kWeakCertificate: return "weak key or certificate signature";
    case SignatureCheck::kNoTrustedCerts: return "trusted certificates unreadable";
    case SignatureCheck::kNotOverData: return "signature over another content type than data";
  }
  // Reached only by a value outside the enumerators, such as a cast integer, for which the
  // function must still return something.
  return "unknown";
}

}  // namespace platform
