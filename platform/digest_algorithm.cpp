#include "platform/digest_algorithm.h"

#include <cstring>

namespace platform {

DigestAlgorithm AcceptedDigestAlgorithm(const unsigned char* oid, std::size_t length) {
  // 2.16.840.1.101.3.4.2.n: the SHA-2 family; n = 1, 2, 3 are SHA-256, -384, -512.
  static const unsigned char kSha2Arc[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02};
  if (oid == nullptr || length != sizeof kSha2Arc + 1 || std::memcmp(oid, kSha2Arc, sizeof kSha2Arc) != 0) {
    return DigestAlgorithm::kRefused;
  }
  switch (oid[sizeof kSha2Arc]) {
    case 1: return DigestAlgorithm::kSha256;
    case 2: return DigestAlgorithm::kSha384;
    case 3: return DigestAlgorithm::kSha512;
    default: return DigestAlgorithm::kRefused;  // SHA-224 and the truncated SHA-512s among them
  }
}

}  // namespace platform
