// The publisher's signature over a file the downloader fetched as text (the
// manifest): a detached CMS signature in DER, as `openssl cms -sign -binary
// -outform DER` writes it.
#pragma once

#include <string>

#include "platform/code_signature.h"

namespace platform {

// kValid only when `signatureDer` is a detached CMS SignedData of the data
// content type with exactly one signer whose signature, made with SHA-256 or
// stronger, verifies over exactly the bytes of `content`, and whose
// certificate passes the same rule as a code signature: it chains to one of
// `trusted`, the chain is valid now, allows code signing and holds no key or
// certificate signature below OpenSSL's security level 2. Otherwise why not;
// trusted certificates that cannot be read give kNoTrustedCerts. Any thread.
SignatureCheck CheckDetachedSignature(const std::string& content, const std::string& signatureDer,
                                      const TrustedCerts& trusted);

inline bool HasValidDetachedSignature(const std::string& content, const std::string& signatureDer,
                                      const TrustedCerts& trusted) {
  return CheckDetachedSignature(content, signatureDer, trusted) == SignatureCheck::kValid;
}

}  // namespace platform
