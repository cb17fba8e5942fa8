// The digest algorithms a signature may name, the same on both back ends:
// SHA-256 and stronger. MD5 and SHA-1 digests can be forged, so a signature
// over one proves nothing about the bytes. Pure computation: any thread.
#pragma once

#include <cstddef>

namespace platform {

enum class DigestAlgorithm { kRefused, kSha256, kSha384, kSha512 };

// The algorithm whose OBJECT IDENTIFIER has the `length` content octets at
// `oid` (tag and length left off); kRefused for every other one.
DigestAlgorithm AcceptedDigestAlgorithm(const unsigned char* oid, std::size_t length);

}  // namespace platform
