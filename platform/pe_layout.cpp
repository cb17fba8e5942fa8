#include "platform/pe_layout.h"

#include <cstddef>

#include "platform/pe_headers.h"

namespace platform {
namespace {

constexpr std::uint32_t kCertTableIndex = 4;
constexpr std::uint16_t kWinCertRevision2 = 0x0200;
constexpr std::uint16_t kWinCertTypePkcsSignedData = 0x0002;
// SizeOfHeaders, at the same place in PE32 and PE32+ optional headers.
constexpr std::uint64_t kSizeOfHeadersField = 60;
// CheckSum, likewise.
constexpr std::uint64_t kCheckSumField = 64;
// Real signatures are a few KiB; this only bounds what a crafted table can make us allocate.
constexpr std::uint64_t kMaxSignatureLength = 16u << 20;

// The headers, the section table and every section's raw data end at or
// before `tableOffset`, so that nothing the loader maps lies in the table.
bool EverythingMappedPrecedes(const ImageReader& image, const PeHeaders& headers, std::uint64_t tableOffset) {
  std::uint32_t headersSize = 0;
  if (!ReadLe32(image, headers.optionalHeaderOffset() + kSizeOfHeadersField, headersSize) ||
      headersSize > tableOffset) {
    return false;
  }
  // The whole table lies before the certificate table, so no section header below is read past it.
  if (headers.sectionTableEnd() > tableOffset) return false;
  for (std::uint16_t i = 0; i < headers.sectionCount(); ++i) {
    PeSection section;
    if (!headers.ReadSection(i, section)) return false;
    // A section without raw data (uninitialised data) occupies no bytes of the file.
    if (section.rawSize != 0 && std::uint64_t{section.rawPointer} + section.rawSize > tableOffset) return false;
  }
  return true;
}

}  // namespace

PeParse ReadPeLayout(const ImageReader& image, PeLayout& layout) {
  PeHeaders headers;
  if (!headers.Read(image)) return PeParse::kNotPe;
  if (!headers.HasDirectory(kCertTableIndex)) return PeParse::kUnsigned;
  PeDataDirectory cert;
  if (!headers.ReadDirectory(kCertTableIndex, cert)) return PeParse::kNotPe;
  layout.checksumOffset = headers.optionalHeaderOffset() + kCheckSumField;
  layout.certEntryOffset = cert.entryOffset;
  // The table's "address" is a file offset, unlike every other directory's.
  const std::uint32_t tableOffset = cert.virtualAddress;
  const std::uint32_t tableSize = cert.size;
  if (tableOffset == 0 && tableSize == 0) return PeParse::kUnsigned;

  // The digest covers everything before the table, so the table must come after
  // the headers it skips and must end the file: bytes appended after a signature
  // would otherwise ride along unsigned.
  const std::uint64_t end = image.size();
  if (tableOffset < layout.certEntryOffset + 8 || tableSize < 8 ||
      std::uint64_t{tableOffset} + tableSize != end) {
    return PeParse::kMalformed;
  }
  layout.certTableOffset = tableOffset;
  if (tableOffset % 8 != 0 || !EverythingMappedPrecedes(image, headers, tableOffset)) {
    return PeParse::kMalformed;
  }

  // One signature entry and nothing else: a second entry, or room left in the
  // table, would be bytes outside the image digest that ride along unsigned.
  std::uint32_t length = 0;
  std::uint16_t revision = 0;
  std::uint16_t type = 0;
  if (!ReadLe32(image, tableOffset, length) || !ReadLe16(image, tableOffset + 4, revision) ||
      !ReadLe16(image, tableOffset + 6, type)) {
    return PeParse::kMalformed;
  }
  const std::uint64_t padded = (std::uint64_t{length} + 7) & ~std::uint64_t{7};
  if (revision != kWinCertRevision2 || type != kWinCertTypePkcsSignedData || length <= 8 ||
      padded != tableSize || length - 8 > kMaxSignatureLength) {
    return PeParse::kMalformed;
  }
  unsigned char padding[8] = {};
  const std::size_t paddingLength = static_cast<std::size_t>(padded - length);
  if (!image.ReadAt(std::uint64_t{tableOffset} + length, padding, paddingLength)) {
    return PeParse::kMalformed;
  }
  for (std::size_t i = 0; i < paddingLength; ++i) {
    if (padding[i] != 0) return PeParse::kMalformed;
  }
  layout.signatureOffset = std::uint64_t{tableOffset} + 8;
  layout.signatureLength = length - 8;
  return PeParse::kSigned;
}

}  // namespace platform
