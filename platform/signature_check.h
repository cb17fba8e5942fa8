// Why a signature was refused: the verdict of the code-signature check (both
// back ends) and of the manifest's detached signature, so the player is told
// more than "invalid".
#pragma once

namespace platform {

enum class SignatureCheck {
  kValid,
  kUnreadable,         // the file cannot be opened
  kNotPe,
  kUnsigned,
  kMalformed,          // a certificate table or signature that does not parse
  kUnsupportedDigest,  // a digest weaker than SHA-256
  kDigestMismatch,     // the image was changed after it was signed
  kBadSignature,       // the signature does not verify over its content
  kUntrusted,          // the signer chains to no trusted certificate
  kOutOfDate,          // a certificate of the chain was not valid at the signing time
  kNotForCodeSigning,  // the signer's certificate does not allow code signing
  kWeakCertificate,    // a key or certificate signature of the chain below security level 2
  kNoTrustedCerts,     // the trusted certificates cannot be read: nothing can pass
  kNotOverData,        // a detached signature over another content type than data
};

// The reason line shown under the refusal; English, like the other reasons.
// Any thread.
const char* ToString(SignatureCheck check);

}  // namespace platform
