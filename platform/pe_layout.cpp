#include "platform/pe_layout.h"

#include <cstddef>

namespace platform {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kCertTableIndex = 4;
constexpr std::uint16_t kWinCertRevision2 = 0x0200;
constexpr std::uint16_t kWinCertTypePkcsSignedData = 0x0002;
// SizeOfHeaders, at the same place in PE32 and PE32+ optional headers.
constexpr std::uint64_t kSizeOfHeadersField = 60;
constexpr std::uint32_t kSectionHeaderSize = 40;
// Real signatures are a few KiB; this only bounds what a crafted table can make us allocate.
constexpr std::uint64_t kMaxSignatureLength = 16u << 20;

bool ReadU16(const ImageReader& image, std::uint64_t offset, std::uint16_t& value) {
  unsigned char bytes[2];
  if (!image.ReadAt(offset, bytes, sizeof bytes)) return false;
  value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

bool ReadU32(const ImageReader& image, std::uint64_t offset, std::uint32_t& value) {
  unsigned char bytes[4];
  if (!image.ReadAt(offset, bytes, sizeof bytes)) return false;
  value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
          static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return true;
}

// The headers, the section table and every section's raw data end at or
// before `tableOffset`, so that nothing the loader maps lies in the table.
bool EverythingMappedPrecedes(const ImageReader& image, std::uint64_t coff, std::uint64_t optional,
                              std::uint16_t optionalSize, std::uint64_t tableOffset) {
  std::uint16_t sectionCount = 0;
  std::uint32_t headersSize = 0;
  if (!ReadU16(image, coff + 2, sectionCount) || !ReadU32(image, optional + kSizeOfHeadersField, headersSize) ||
      headersSize > tableOffset) {
    return false;
  }
  const std::uint64_t sections = optional + optionalSize;
  if (sections + std::uint64_t{kSectionHeaderSize} * sectionCount > tableOffset) return false;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t header = sections + std::uint64_t{kSectionHeaderSize} * i;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPointer = 0;
    if (!ReadU32(image, header + 16, rawSize) || !ReadU32(image, header + 20, rawPointer)) return false;
    // A section without raw data (uninitialised data) occupies no bytes of the file.
    if (rawSize != 0 && std::uint64_t{rawPointer} + rawSize > tableOffset) return false;
  }
  return true;
}

}  // namespace

PeParse ReadPeLayout(const ImageReader& image, PeLayout& layout) {
  unsigned char mz[2];
  std::uint32_t peOffset = 0;
  if (!image.ReadAt(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z' || !ReadU32(image, 0x3c, peOffset)) {
    return PeParse::kNotPe;
  }
  unsigned char signature[4];
  if (!image.ReadAt(peOffset, signature, 4) || signature[0] != 'P' || signature[1] != 'E' ||
      signature[2] != 0 || signature[3] != 0) {
    return PeParse::kNotPe;
  }
  const std::uint64_t coff = std::uint64_t{peOffset} + 4;
  const std::uint64_t optional = coff + 20;
  std::uint16_t optionalSize = 0;
  std::uint16_t magic = 0;
  if (!ReadU16(image, coff + 16, optionalSize) || !ReadU16(image, optional, magic)) {
    return PeParse::kNotPe;
  }
  std::uint64_t countField = 0;
  std::uint64_t directories = 0;
  if (magic == kPe32Magic) {
    countField = optional + 92;
    directories = optional + 96;
  } else if (magic == kPe32PlusMagic) {
    countField = optional + 108;
    directories = optional + 112;
  } else {
    return PeParse::kNotPe;
  }
  std::uint32_t directoryCount = 0;
  if (optionalSize < directories - optional || !ReadU32(image, countField, directoryCount)) {
    return PeParse::kNotPe;
  }
  if (directoryCount <= kCertTableIndex) return PeParse::kUnsigned;

  layout.checksumOffset = optional + 64;
  layout.certEntryOffset = directories + 8 * kCertTableIndex;
  // The entry must be a field of the optional header, not bytes that happen to follow it.
  if (layout.certEntryOffset + 8 > optional + optionalSize) return PeParse::kNotPe;
  std::uint32_t tableOffset = 0;
  std::uint32_t tableSize = 0;
  if (!ReadU32(image, layout.certEntryOffset, tableOffset) ||
      !ReadU32(image, layout.certEntryOffset + 4, tableSize)) {
    return PeParse::kNotPe;
  }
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
  if (tableOffset % 8 != 0 || !EverythingMappedPrecedes(image, coff, optional, optionalSize, tableOffset)) {
    return PeParse::kMalformed;
  }

  // One signature entry and nothing else: a second entry, or room left in the
  // table, would be bytes outside the image digest that ride along unsigned.
  std::uint32_t length = 0;
  std::uint16_t revision = 0;
  std::uint16_t type = 0;
  if (!ReadU32(image, tableOffset, length) || !ReadU16(image, tableOffset + 4, revision) ||
      !ReadU16(image, tableOffset + 6, type)) {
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
