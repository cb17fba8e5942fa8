// Authenticode verification of a PE image with OpenSSL: the image digest the
// signature carries must match the image, the signature must verify, and the
// signer must chain to a trusted certificate and be meant for code signing.
// Pure computation: callable from any thread.
#pragma once

#include <string>

#include "platform/code_signature.h"
#include "platform/linux/image_reader.h"
#include "platform/linux/openssl_handles.h"

namespace platform {

enum class SignatureCheck {
  kValid,
  kNotPe,
  kUnsigned,
  kMalformed,          // a certificate table or signature that does not parse
  kUnsupportedDigest,  // an image digest weaker than SHA-256
  kDigestMismatch,     // the image was changed after it was signed
  kBadSignature,       // the signature does not verify over its content
  kUntrusted,          // the signer chains to no trusted certificate
  kOutOfDate,          // a certificate of the chain was not valid at the signing time
  kNotForCodeSigning,  // the signer's certificate does not allow code signing
  kWeakCertificate,    // a key or certificate signature of the chain below security level 2
};

const char* ToString(SignatureCheck check);

// The trust anchors: every certificate in the PEM file or text counts, whether
// a CA or the publisher's own certificate. Null when there is no certificate.
X509Store LoadTrustedCertificates(const TrustedCerts& trusted);

// Each signature is judged at the time a timestamp on it states, when the
// timestamp's authority chains to `trusted` or to `timestampAuthorities` (may
// be null), and otherwise at the current time. Besides the first signature,
// the signatures nested in it count too: the image passes when one of them
// passes the whole check. When none does, the first one's failure is given.
SignatureCheck VerifyAuthenticode(const ImageReader& image, X509_STORE* trusted,
                                  X509_STORE* timestampAuthorities = nullptr);

}  // namespace platform
