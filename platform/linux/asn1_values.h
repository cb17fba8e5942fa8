// The ASN.1 values that the parts of the signature check share: object
// identifiers and digests. Pure computation: any thread.
#pragma once

#include <cstddef>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace platform {

// Object identifiers of the Authenticode structures; OpenSSL has no names for them.
constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kSpcPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";

bool IsOid(const ASN1_OBJECT* object, const char* dotted);

// The digest that `algorithm` names when it is SHA-256 or stronger; null for
// anything else (MD5 and SHA-1 digests can be forged).
const EVP_MD* AcceptedDigest(const X509_ALGOR* algorithm);

// Whether `expected` is the `md` digest of the `length` bytes at `data`.
bool DigestMatches(const EVP_MD* md, const unsigned char* data, std::size_t length,
                   const ASN1_OCTET_STRING* expected);

}  // namespace platform
