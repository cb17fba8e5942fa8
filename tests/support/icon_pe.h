// A PE image with an icon among its resources, written byte by byte, and
// where its parts lie, so that a test can damage each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct IconImage {
  std::string bytes;
  unsigned width;  // 256 is written as 0, as icons do
  unsigned height;
  std::uint16_t bitCount;
  std::uint16_t id;  // its RT_ICON resource's ID
};

// Where the resource section is mapped.
constexpr std::uint32_t kIconPeResourceRva = 0x2000;

struct IconPe {
  std::string image;
  // File offsets.
  std::size_t resourceDirectoryEntry;  // the data directory's entry: RVA, size
  std::size_t section;                 // the resource section's header
  std::size_t table;                   // the resource table (its root directory)
  std::size_t groupData;               // the group: header, then one 14-byte entry per image
  std::vector<std::size_t> dataEntries;  // each image's data entry, in the order given
  std::vector<std::size_t> iconLanguageDirectories;
};

// A PE32 MinimalPe() with a second section, .rsrc, holding the icon group 1
// (RT_GROUP_ICON) of `images` and each image as RT_ICON of its ID.
IconPe PeWithIcon(const std::vector<IconImage>& images);

// A DIB as an icon holds it: header, 32-bit pixels of one colour, mask.
std::string IconBitmap(unsigned width, unsigned height, std::uint32_t colour);

// A small valid PNG file of `width` by `height` pixels of one colour.
std::string PngImage(unsigned width, unsigned height, std::uint32_t colour);

void Store16(std::string& bytes, std::size_t at, std::uint16_t value);
void Store32(std::string& bytes, std::size_t at, std::uint32_t value);

}  // namespace testing_support
