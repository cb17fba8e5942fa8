// The time a timestamp authority vouches that the file's signature existed
// at: an RFC 3161 token or an Authenticode countersignature among the
// signer's unsigned attributes. Pure computation: any thread.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <optional>

namespace platform {

// The time of the first timestamp on the first signer of `message` (RFC 3161
// tokens first, then countersignatures) that verifies with SHA-256, signs
// the SHA-256 digest of that signer's own signature value, states a time no
// later than now, and was made by a certificate whose extended key usage is
// critical and holds time stamping alone, chaining at that time to `trusted`
// or to `authorities` (may be null). Countersignatures are read with RSA
// keys only. `signatureCerts` are the signature's certificates; a token's
// own are searched first.
std::optional<FILETIME> TimestampedTime(HCRYPTMSG message, HCERTSTORE signatureCerts, HCERTSTORE trusted,
                                        HCERTSTORE authorities);

}  // namespace platform
