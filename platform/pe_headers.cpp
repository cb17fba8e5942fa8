/*
 * Finds its way through a PE file by offsets: PeHeaders::Read goes from the MZ stub to the PE
 * signature, the COFF header and the optional header, and keeps where the later parts start.
 * ReadDirectory and ReadSection then fetch single entries from the same image on demand, so they
 * need a successful Read first. Numbers are put together byte by byte, whatever the host's byte
 * order.
 */
#include "platform/pe_headers.h"

namespace platform {
namespace {

constexpr std::uint64_t kPeOffsetField = 0x3c;  // e_lfanew
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
// NumberOfRvaAndSizes, followed by the directories, in each optional header kind.
constexpr std::uint64_t kPe32DirectoryCountField = 92;
constexpr std::uint64_t kPe32PlusDirectoryCountField = 108;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kSectionHeaderSize = 40;

}  // namespace

std::uint16_t GetLe16(const unsigned char* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

// Each byte is widened before its shift: as an int, a top byte of 0x80 or more would not fit after
// moving up 24 bits.
std::uint32_t GetLe32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool ReadLe16(const ImageReader& image, std::uint64_t offset, std::uint16_t& value) {
  unsigned char bytes[2];
  if (!image.ReadAt(offset, bytes, sizeof bytes)) return false;
  value = GetLe16(bytes);
  return true;
}

bool ReadLe32(const ImageReader& image, std::uint64_t offset, std::uint32_t& value) {
  unsigned char bytes[4];
  if (!image.ReadAt(offset, bytes, sizeof bytes)) return false;
  value = GetLe32(bytes);
  return true;
}

bool PeHeaders::Read(const ImageReader& image) {
  image_ = &image;
  unsigned char mz[2];
  std::uint32_t peOffset = 0;
  unsigned char signature[4];
  if (!image.ReadAt(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z' || !ReadLe32(image, kPeOffsetField, peOffset) ||
      !image.ReadAt(peOffset, signature, 4) || signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 ||
      signature[3] != 0) {
    return false;
  }
  // 64 bits, so an offset near 4 GiB cannot wrap. With peOffset 0x80, the COFF header is at 0x84
  // and the optional header at 0x98.
  const std::uint64_t coff = std::uint64_t{peOffset} + 4;
  optional_ = coff + kCoffHeaderSize;
  std::uint16_t magic = 0;
  if (!ReadLe16(image, coff + 2, sectionCount_) || !ReadLe16(image, coff + 16, optionalSize_) ||
      !ReadLe16(image, optional_, magic)) {
    return false;
  }
  std::uint64_t countField = 0;
  if (magic == kPe32Magic) {
    kind_ = PeKind::kPe32;
    countField = optional_ + kPe32DirectoryCountField;
  } else if (magic == kPe32PlusMagic) {
    kind_ = PeKind::kPe32Plus;
    countField = optional_ + kPe32PlusDirectoryCountField;
  } else {
    return false;
  }
  directories_ = countField + 4;
  // The optional header must reach the first directory: 96 bytes for PE32, 112 for PE32+.
  return optionalSize_ >= directories_ - optional_ && ReadLe32(image, countField, directoryCount_);
}

std::uint64_t PeHeaders::sectionTableEnd() const {
  return sectionTableOffset() + kSectionHeaderSize * sectionCount_;
}

bool PeHeaders::ReadDirectory(std::uint32_t index, PeDataDirectory& directory) const {
  if (!HasDirectory(index)) return false;
  const std::uint64_t entry = directories_ + kDirectoryEntrySize * index;
  // The count alone does not decide. A PE32 header of 224 bytes has room for 16 entries from byte
  // 96, so index 16 would end at 232 and is refused.
  if (entry + kDirectoryEntrySize > optional_ + optionalSize_) return false;
  directory.entryOffset = entry;
  return ReadLe32(*image_, entry, directory.virtualAddress) && ReadLe32(*image_, entry + 4, directory.size);
}

bool PeHeaders::ReadSection(std::uint16_t index, PeSection& section) const {
  if (index >= sectionCount_) return false;
  unsigned char header[kSectionHeaderSize];
  if (!image_->ReadAt(sectionTableOffset() + kSectionHeaderSize * index, header, sizeof header)) return false;
  // The virtual size, at byte 8, is passed over.
  section = PeSection{GetLe32(header + 12), GetLe32(header + 16), GetLe32(header + 20)};
  return true;
}

}  // namespace platform
