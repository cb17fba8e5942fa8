// The time a timestamp authority vouches that a signature existed at: an
// RFC 3161 timestamp token or an Authenticode countersignature among the
// signer's unsigned attributes. Pure computation: any thread.
#pragma once

#include <ctime>
#include <optional>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace platform {

// The time of the first timestamp on `signer` that
// - verifies, and signs a digest of `signer`'s own signature value (so it
//   cannot be taken from another signature),
// - was made by a certificate with the time-stamping extended key usage that
//   chains to `trusted` or to `timestampAuthorities` (may be null), judged at
//   the time it states,
// - states a time no later than `now`.
// `signatureCerts` are the certificates the signature carries; a timestamp
// token's own certificates are searched first. Nullopt when there is none.
std::optional<std::time_t> TimestampedTime(const PKCS7_SIGNER_INFO* signer,
                                           STACK_OF(X509) * signatureCerts, X509_STORE* trusted,
                                           X509_STORE* timestampAuthorities, std::time_t now);

}  // namespace platform
