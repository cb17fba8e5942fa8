// The ASN.1 values that the parts of the signature check share: object
// identifiers, attributes, digests and times. Pure computation: any thread.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace platform {

// Object identifiers of the Authenticode structures; OpenSSL has no names for them.
constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kSpcPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";
// What sbsign (Debian's and others' Secure Boot signing) writes in its place
// before the same SpcPeImageData: osslsigncode and sbverify take it alike.
constexpr const char* kSbsignPeImageDataOid = "1.3.6.1.4.1.311.2.1.21";
constexpr const char* kNestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* kRfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";
constexpr const char* kCountersignatureOid = "1.2.840.113549.1.9.6";

bool IsOid(const ASN1_OBJECT* object, const char* dotted);

// Every value of every attribute of type `oid` in `attributes` (which may be
// null), in order. The values belong to `attributes`.
std::vector<const ASN1_TYPE*> AttributeValues(const STACK_OF(X509_ATTRIBUTE) * attributes,
                                              const char* oid);

// The DER encoding of a SEQUENCE value, tag and length included; nullopt for
// any other type.
struct DerBytes {
  const unsigned char* data;
  long length;
};
std::optional<DerBytes> SequenceDer(const ASN1_TYPE* value);

// The digest that `algorithm` names when it is SHA-256 or stronger; null for
// anything else (MD5 and SHA-1 digests can be forged).
const EVP_MD* AcceptedDigest(const X509_ALGOR* algorithm);

// Whether `expected` is the `md` digest of the `length` bytes at `data`.
bool DigestMatches(const EVP_MD* md, const unsigned char* data, std::size_t length,
                   const ASN1_OCTET_STRING* expected);

// `time` in seconds since the epoch; nullopt when it is no valid time.
std::optional<std::time_t> SecondsSinceEpoch(const ASN1_TIME* time);

}  // namespace platform
