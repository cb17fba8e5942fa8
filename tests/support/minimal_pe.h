// A small PE image written byte by byte, for signature fixtures and fuzzing.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// A well-formed PE image with one code section (PE32, or PE32+ for 64-bit):
// 1 KiB, headers in the first half, the code section in the second.
std::string MinimalPe(bool pe32Plus = false);

// Offset of the certificate-table directory entry in a PE32 MinimalPe().
constexpr std::size_t kMinimalPeCertEntry = 0x58 + 96 + 4 * 8;

}  // namespace testing_support
