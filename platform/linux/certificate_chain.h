// Whether a signing certificate chains to trust anchors at a given time and
// is meant for what it signed. Pure computation: any thread.
#pragma once

#include <ctime>

#include <openssl/x509.h>

#include "platform/signature_check.h"

namespace platform {

enum class CertificateUse {
  kCodeSigning,   // the publisher's signature on a program
  kTimestamping,  // a timestamp authority's countersignature
};

enum class ChainCheck {
  kValid,
  kUntrusted,  // no chain to an anchor
  kOutOfDate,  // a certificate of the chain was not valid at the time
  kWrongUse,   // the leaf, or a CA that limits its use, is not for `use`
  kWeak,       // a key or a certificate signature below OpenSSL's security level 2
};

// Builds the chain from `leaf` through `untrusted` (the certificates the
// signature carries) to `anchors`, judged at `at` and at OpenSSL's security
// level 2: no RSA or DSA key under 2048 bits, no certificate signed with MD5
// or SHA-1. Every certificate in `anchors` is an anchor by itself, CA or not.
// A timestamp authority's certificate must carry the extended key usage
// marked critical and holding time stamping alone (RFC 3161), so a
// publisher's certificate cannot vouch for the time of its own signatures.
ChainCheck CheckChain(X509* leaf, STACK_OF(X509) * untrusted, X509_STORE* anchors, std::time_t at,
                      CertificateUse use);

// The chain's verdict as the reason a code or manifest signature is refused.
SignatureCheck FromChain(ChainCheck check);

}  // namespace platform
