// The publisher's signature over a file the downloader fetched as text (the
// manifest): a detached CMS signature in DER, as `openssl cms -sign -binary
// -outform DER` writes it.
#pragma once

#include <string>

namespace platform {

// True only when `signatureDer` is a detached CMS SignedData with exactly one
// signer whose signature verifies over exactly the bytes of `content`, and
// whose certificate passes the same rule as a code signature: it chains to a
// certificate of the PEM file `trustedCerts`, the chain is valid now and
// allows code signing. Anything else, a missing trust file included, is
// false. Any thread.
bool HasValidDetachedSignature(const std::string& content, const std::string& signatureDer,
                               const std::string& trustedCerts);

}  // namespace platform
