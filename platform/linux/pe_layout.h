// Where the parts that an Authenticode signature leaves out of its image digest
// lie in a PE file (32- and 64-bit), and where the signature itself is.
#pragma once

#include <cstdint>

#include "platform/linux/image_reader.h"

namespace platform {

struct PeLayout {
  std::uint64_t checksumOffset = 0;   // the 4-byte CheckSum of the optional header
  std::uint64_t certEntryOffset = 0;  // the 8-byte certificate-table data directory entry
  std::uint64_t certTableOffset = 0;  // the table runs from here to the end of the file
  std::uint64_t signatureOffset = 0;  // the PKCS#7 SignedData of the table's one entry
  std::uint64_t signatureLength = 0;
};

enum class PeParse {
  kSigned,     // `layout` is filled in
  kNotPe,      // no MZ/PE headers we understand
  kUnsigned,   // a PE file without a certificate table
  kMalformed,  // a certificate table other than one PKCS#7 entry, zero-padded to 8 bytes
};

// Reads only what the headers name and checks every offset against the file's
// size first, so a truncated or crafted file cannot lead it astray.
PeParse ReadPeLayout(const ImageReader& image, PeLayout& layout);

}  // namespace platform
