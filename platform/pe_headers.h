// The headers every PE file starts with (MZ stub, PE signature, COFF header,
// optional header with its data directories, section table), read once for
// the readers that need them: the Authenticode layout rules and the icon
// reader. Nothing here judges a signature or a resource.
#pragma once

#include <cstdint>

#include "platform/image_reader.h"

namespace platform {

// Little-endian fields, as every PE structure stores them.
std::uint16_t GetLe16(const unsigned char* bytes);
std::uint32_t GetLe32(const unsigned char* bytes);
// False when any byte lies beyond the image or cannot be read.
bool ReadLe16(const ImageReader& image, std::uint64_t offset, std::uint16_t& value);
bool ReadLe32(const ImageReader& image, std::uint64_t offset, std::uint32_t& value);

enum class PeKind { kPe32, kPe32Plus };

struct PeDataDirectory {
  std::uint64_t entryOffset = 0;  // where the 8-byte entry itself lies in the file
  std::uint32_t virtualAddress = 0;
  std::uint32_t size = 0;
};

struct PeSection {
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawPointer = 0;
};

class PeHeaders {
 public:
  // False when the image has no MZ/PE headers we understand: a PE32 or PE32+
  // optional header long enough to hold the start of its data directories,
  // whose count must be readable. Offsets are checked against the image's
  // size by every read. `image` must outlive this. Any thread.
  bool Read(const ImageReader& image);

  PeKind kind() const { return kind_; }
  std::uint64_t optionalHeaderOffset() const { return optional_; }
  std::uint16_t optionalHeaderSize() const { return optionalSize_; }
  std::uint16_t sectionCount() const { return sectionCount_; }
  // The section table follows the optional header (as large as the COFF header says).
  std::uint64_t sectionTableOffset() const { return optional_ + optionalSize_; }
  std::uint64_t sectionTableEnd() const;

  // Whether the optional header counts directory `index`.
  bool HasDirectory(std::uint32_t index) const { return index < directoryCount_; }
  // False when the header does not count it, when the 8-byte entry is not a
  // field of the optional header (rather than bytes that happen to follow
  // it) or cannot be read.
  bool ReadDirectory(std::uint32_t index, PeDataDirectory& directory) const;
  // False when `index` is not below sectionCount() or its 40-byte header cannot be read.
  bool ReadSection(std::uint16_t index, PeSection& section) const;

 private:
  const ImageReader* image_ = nullptr;
  PeKind kind_ = PeKind::kPe32;
  std::uint64_t optional_ = 0;
  std::uint16_t optionalSize_ = 0;
  std::uint16_t sectionCount_ = 0;
  std::uint64_t directories_ = 0;
  std::uint32_t directoryCount_ = 0;
};

}  // namespace platform
