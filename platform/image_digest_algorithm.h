// The algorithm of the image digest an Authenticode signature carries, judged
// by the digest rule both back ends share. The Windows back end needs it
// because the system's own check takes SHA-1 image digests; the Linux back
// end reads the same field through OpenSSL. Pure computation: any thread.
#pragma once

#include <cstddef>

#include "platform/signature_check.h"

namespace platform {

// `signature`: the `length` bytes of a certificate table entry after its
// header, a PKCS#7 ContentInfo of SignedData (padding after it is allowed).
// kValid when the DigestInfo of its SpcIndirectDataContent names SHA-256 or
// stronger, kUnsupportedDigest for any other algorithm, and kMalformed when
// the structure down to that algorithm does not parse.
SignatureCheck CheckImageDigestAlgorithm(const unsigned char* signature, std::size_t length);

}  // namespace platform
