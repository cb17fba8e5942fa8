// The trust rule shared by code signatures and the manifest's signature: the
// signer's certificate is one of ours, or chains to one of ours through a
// chain engine whose only roots are our trusted certificates; it allows code
// signing, and every certificate of the chain is valid now.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include "platform/code_signature.h"

namespace platform {

// An in-memory store of the trusted certificates (PEM); null when none can
// be read. Closed with CertCloseStore.
HCERTSTORE OpenTrustedStore(const TrustedCerts& trusted);

// `intermediates`: the certificates the signature carries, for the chain's
// middle links.
bool IsTrustedSigner(PCCERT_CONTEXT signer, HCERTSTORE intermediates, HCERTSTORE trusted);

}  // namespace platform
