// Whether a signer's certificate is one the operator trusts for signing what
// the downloader installs: it chains to a trusted certificate, every
// certificate of the chain is valid now, and the chain allows code signing.
// Pure computation: callable from any thread.
#pragma once

#include <openssl/x509.h>

#include "platform/linux/authenticode.h"

namespace platform {

// `untrusted`: further certificates the signature carries (may be null).
// kValid, kUntrusted, kOutOfDate or kNotForCodeSigning.
SignatureCheck CheckSignerChain(X509* signer, STACK_OF(X509) * untrusted, X509_STORE* trusted);

}  // namespace platform
