// The time a timestamp authority vouches that the file's signature existed
// at: an RFC 3161 token among the signer's unsigned attributes. Authenticode's
// older countersignatures are not read here (Wine's crypt32 cannot verify
// them), so they count for nothing on Windows: the signer is judged now.
// Pure computation: any thread.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <optional>

namespace platform {

// The time of the first RFC 3161 token on the first signer of `message` that
// verifies, signs the SHA-256 digest of that signer's own signature value
// with SHA-256, states a time no later than now, and was made by a
// certificate whose extended key usage is critical and holds time stamping
// alone, chaining at that time to `trusted` or to `authorities` (may be
// null). `signatureCerts` are the signature's certificates; the token's own
// are searched first.
std::optional<FILETIME> TimestampedTime(HCRYPTMSG message, HCERTSTORE signatureCerts, HCERTSTORE trusted,
                                        HCERTSTORE authorities);

}  // namespace platform
