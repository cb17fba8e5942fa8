// A small PE image written byte by byte, for signature fixtures and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// A well-formed PE image with one code section (PE32, or PE32+ for 64-bit):
// 1 KiB, headers in the first half, the code section in the second.
std::string MinimalPe(bool pe32Plus = false);

// Offset of the certificate-table directory entry in a PE32 MinimalPe().
constexpr std::size_t kMinimalPeCertEntry = 0x58 + 96 + 4 * 8;

// One certificate-table entry (WIN_CERTIFICATE) holding `content`, padded to
// a multiple of eight bytes with `padding`.
std::string CertificateEntry(const std::string& content, std::uint16_t revision = 0x0200,
                             std::uint16_t type = 0x0002, char padding = '\0');

// The certificate table of a PE32 image like MinimalPe(), signed or not
// (empty when it has none).
std::string CertificateTable(const std::string& image);

// The PE32 `image` with `table` in place of its certificate table, at the
// end of the file, and the directory entry pointing at it.
std::string WithCertificateTable(std::string image, const std::string& table);

}  // namespace testing_support
