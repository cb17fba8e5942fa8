// Just enough DER to walk an RFC 3161 TSTInfo, a SignerInfo and an
// Authenticode SignedData down to its image digest: tag, length and content
// of one element at a time, every length checked against what is left. Pure
// computation: any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct DerElement {
  unsigned char tag = 0;
  const unsigned char* content = nullptr;
  std::size_t length = 0;
  const unsigned char* end = nullptr;  // just past the element
};

// The element at [at, end); false when it does not fit or is not DER (long
// tags and indefinite lengths are refused).
bool ReadDer(const unsigned char* at, const unsigned char* end, DerElement& element);

}  // namespace platform
