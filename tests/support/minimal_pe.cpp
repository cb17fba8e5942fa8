/*
 * Writes a small PE image field by field into a zeroed buffer, and reads or replaces the
 * certificate table at the end of such an image. Fields that are not set stay zero. MinimalPe()
 * yields an image without certificates, CertificateEntry() makes the entries of a table, and
 * WithCertificateTable() attaches the table, which CertificateTable() finds again through the same
 * directory entry.
 */
#include "tests/support/minimal_pe.h"

#include <cstdint>

namespace testing_support {
namespace {

// Writes in place, low byte first, as the other Put helpers do; the string must already reach past
// the field.
void Put16(std::string& image, std::size_t at, std::uint16_t value) {
  for (int i = 0; i < 2; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}
void Put32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}
std::uint32_t Get32(const std::string& image, std::size_t at) {
  std::uint32_t value = 0;
  // Going through unsigned char stops a byte of 0x80 or more from being sign-extended over the
  // higher bytes.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(image[at + i])} << (8 * i);
  return value;
}
void Put64(std::string& image, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string MinimalPe(bool pe32Plus) {
  constexpr std::size_t kPeOffset = 0x40;
  constexpr std::size_t kCoff = kPeOffset + 4;
  constexpr std::size_t kOptional = kCoff + 20;
  // The section header follows the optional header, so it lies at 0x138 in a PE32 image and at
  // 0x148 in a PE32+ one.
  const std::size_t optionalSize = pe32Plus ? 0xf0 : 0xe0;
  const std::size_t section = kOptional + optionalSize;
  std::string image(0x400, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3c, kPeOffset);
  // The length of 4 keeps the two NULs of the signature; without it the literal would end after
  // "PE" and the image would shrink by two bytes.
  image.replace(kPeOffset, 4, std::string("PE\0\0", 4));
  Put16(image, kCoff, pe32Plus ? 0x8664 : 0x14c);
  Put16(image, kCoff + 2, 1);  // one section
  Put16(image, kCoff + 16, static_cast<std::uint16_t>(optionalSize));
  Put16(image, kCoff + 18, pe32Plus ? 0x0022 : 0x0102);
  Put16(image, kOptional, pe32Plus ? 0x20b : 0x10b);
  Put32(image, kOptional + 4, 0x200);      // SizeOfCode
  Put32(image, kOptional + 16, 0x1000);    // AddressOfEntryPoint
  Put32(image, kOptional + 20, 0x1000);    // BaseOfCode
  // PE32+ has no BaseOfData, so its 64-bit ImageBase starts four bytes earlier than the 32-bit
  // one.
  if (pe32Plus) {
    Put64(image, kOptional + 24, 0x140000000);
  } else {
    Put32(image, kOptional + 28, 0x400000);
  }
  Put32(image, kOptional + 32, 0x1000);  // SectionAlignment
  Put32(image, kOptional + 36, 0x200);   // FileAlignment
  Put16(image, kOptional + 40, 6);       // OS version
  Put16(image, kOptional + 48, 6);       // subsystem version
  Put32(image, kOptional + 56, 0x2000);  // SizeOfImage
  Put32(image, kOptional + 60, 0x200);   // SizeOfHeaders
  Put16(image, kOptional + 68, 3);       // console
  // The stack and heap sizes are 64-bit in PE32+, which moves the count of data directories from
  // 92 to 108.
  if (pe32Plus) {
    Put64(image, kOptional + 72, 0x100000);
    Put64(image, kOptional + 80, 0x1000);
    Put64(image, kOptional + 88, 0x100000);
    Put64(image, kOptional + 96, 0x1000);
    Put32(image, kOptional + 108, 16);
  } else {
    Put32(image, kOptional + 72, 0x100000);
    Put32(image, kOptional + 76, 0x1000);
    Put32(image, kOptional + 80, 0x100000);
    Put32(image, kOptional + 84, 0x1000);
    Put32(image, kOptional + 92, 16);
  }
  image.replace(section, 5, ".text");
  Put32(image, section + 8, 0x10);          // VirtualSize
  Put32(image, section + 12, 0x1000);       // VirtualAddress
  Put32(image, section + 16, 0x200);        // SizeOfRawData
  Put32(image, section + 20, 0x200);        // PointerToRawData
  Put32(image, section + 36, 0x60000020);   // code, execute, read
  image[0x200] = static_cast<char>(0x31);   // xor eax, eax
  image[0x201] = static_cast<char>(0xc0);
  image[0x202] = static_cast<char>(0xc3);   // ret
  return image;
}

std::string CertificateEntry(const std::string& content, std::uint16_t revision, std::uint16_t type,
                             char padding) {
  std::string entry(8, '\0');
  // The length counts the eight-byte header and the content but not the padding: five bytes of
  // content declare 13 and take up 16.
  Put32(entry, 0, static_cast<std::uint32_t>(8 + content.size()));
  Put16(entry, 4, revision);
  Put16(entry, 6, type);
  entry += content;
  entry.resize((entry.size() + 7) & ~std::size_t{7}, padding);
  return entry;
}

std::string CertificateTable(const std::string& image) {
  // This directory entry holds a file offset, not an RVA, so it indexes the string directly; 0
  // means there is no table.
  const std::uint32_t offset = Get32(image, kMinimalPeCertEntry);
  const std::uint32_t size = Get32(image, kMinimalPeCertEntry + 4);
  return offset == 0 ? std::string() : image.substr(offset, size);
}

std::string WithCertificateTable(std::string image, const std::string& table) {
  const std::uint32_t offset = Get32(image, kMinimalPeCertEntry);
  // Everything from the old table on is cut off, so the table must be the last thing in the file.
  if (offset != 0) image.resize(offset);
  // The size before appending is the new table's offset. An empty table still gets an offset, with
  // size 0.
  Put32(image, kMinimalPeCertEntry, static_cast<std::uint32_t>(image.size()));
  Put32(image, kMinimalPeCertEntry + 4, static_cast<std::uint32_t>(table.size()));
  return image + table;
}

}  // namespace testing_support
