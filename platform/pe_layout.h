// Where the parts that an Authenticode signature leaves out of its image digest
// lie in a PE file (32- and 64-bit), and where the signature itself is. Both
// back ends judge the layout here before they look at the signature: the
// rules are the same on Linux and Windows.
#pragma once

#include <cstdint>

#include "platform/image_reader.h"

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
  kMalformed,  // a certificate table other than one PKCS#7 entry, zero-padded to 8 bytes,
               // at the end of the file, after the headers, the section table and every
               // section's raw data
};

// Reads only what the headers name and checks every offset against the file's
// size first, so a truncated or crafted file cannot lead it astray. The
// headers (SizeOfHeaders), the section table and every section's raw data
// must end at or before the certificate table, which starts on an 8-byte
// boundary and ends the file: bytes the image maps that lay inside the table
// could be changed after signing, outside the digest. Any thread.
PeParse ReadPeLayout(const ImageReader& image, PeLayout& layout);

}  // namespace platform
