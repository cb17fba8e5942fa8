// Whether one SignerInfo of a PKCS#7 signature signs the bytes it is meant
// for. The same check serves the publisher's signature and the two kinds of
// timestamp; it replaces PKCS7_verify, which leaks when it fails on a digest
// algorithm it does not know. Pure computation: any thread.
#pragma once

#include <cstddef>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace platform {

// The certificate in `certs` that `signer` names by issuer and serial number;
// null when there is none. The certificate belongs to `certs`.
X509* FindSignerCertificate(const PKCS7_SIGNER_INFO* signer, STACK_OF(X509) * certs);

// True when `signer` carries signed attributes whose message digest is that
// of the `length` bytes at `content` and whose content type is
// `contentTypeOid` (when not null), and when its signature over those
// attributes verifies with the key of `cert`. Digests weaker than SHA-256
// are refused.
bool SignerInfoSigns(const PKCS7_SIGNER_INFO* signer, X509* cert, const unsigned char* content,
                     std::size_t length, const char* contentTypeOid);

}  // namespace platform
