// The trust rule shared by code signatures and the manifest's signature: the
// signer's certificate is one of ours, or chains to one of ours through a
// chain engine whose only roots are our trusted certificates; it allows code
// signing, and every certificate of the chain is valid now, or at the time a
// trusted timestamp states.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include "platform/code_signature.h"
#include "platform/signature_check.h"

namespace platform {

// An in-memory store of the trusted certificates (PEM); null when none can
// be read. Closed with CertCloseStore.
HCERTSTORE OpenTrustedStore(const TrustedCerts& trusted);

enum class SignerUse {
  kCodeSigning,   // the publisher's signature on a program or the manifest
  kTimestamping,  // a timestamp authority's token
};

// `intermediates`: the certificates the signature carries, for the chain's
// middle links. The chain is judged at `at`, or now when it is null. A
// timestamp authority's extended key usage must be critical and hold time
// stamping alone (RFC 3161), as on Linux. kValid, or why not: kMalformed (no
// signer), kNoTrustedCerts, kNotForCodeSigning (the signer's usage, for an
// authority too), kOutOfDate, kWeakCertificate or kUntrusted.
SignatureCheck CheckSigner(PCCERT_CONTEXT signer, HCERTSTORE intermediates, HCERTSTORE trusted,
                           const FILETIME* at = nullptr, SignerUse use = SignerUse::kCodeSigning);

inline bool IsTrustedSigner(PCCERT_CONTEXT signer, HCERTSTORE intermediates, HCERTSTORE trusted,
                            const FILETIME* at = nullptr, SignerUse use = SignerUse::kCodeSigning) {
  return CheckSigner(signer, intermediates, trusted, at, use) == SignatureCheck::kValid;
}

}  // namespace platform
