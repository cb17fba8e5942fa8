/*
 * Builds test fixtures in memory: a PE32 image that carries icon resources, and the bitmap and PNG
 * bytes that can serve as those icons. PeWithIcon() first works out the offset of each part of the
 * resource table, then appends the parts in that same order, and finally patches the headers of a
 * MinimalPe() so that they describe the new section. The Append helpers grow a string at its end,
 * while the Store functions overwrite bytes that exist already. The offsets computed up front and
 * the order of appending must agree, or the directories point at the wrong bytes.
 */
#include "tests/support/icon_pe.h"

#include <zlib.h>

#include "tests/support/minimal_pe.h"

namespace testing_support {
namespace {

constexpr std::uint32_t kSectionRva = kIconPeResourceRva;
// The table goes here because MinimalPe() is 0x400 bytes long, so the new section's data directly
// follows the code section's.
constexpr std::size_t kSectionFileOffset = 0x400;
constexpr std::size_t kPeOffset = 0x40;
constexpr std::size_t kOptional = kPeOffset + 4 + 20;
// 0xe0 is the size of a PE32 optional header, so the section headers start at 0x138 and the second
// one at 0x160, still inside the 0x200 bytes of headers.
constexpr std::size_t kSections = kOptional + 0xe0;

// Little-endian; bits above the low 16 are dropped, so a count or ID must fit in 16 bits to
// survive.
void Append16(std::string& bytes, std::uint32_t value) {
  bytes += static_cast<char>(value & 0xff);
  bytes += static_cast<char>(value >> 8 & 0xff);
}
void Append32(std::string& bytes, std::uint32_t value) {
  Append16(bytes, value & 0xffff);
  Append16(bytes, value >> 16);
}
void AppendBigEndian32(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xff);
}

// A directory of ID entries: (id, target).
std::string Directory(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  // Twelve zero bytes stand for the characteristics, timestamp and version; the counts of named
  // entries (none) and ID entries follow. A directory thus takes 16 + 8 * entries bytes, 24 for a
  // single entry, and PeWithIcon()'s offsets depend on that.
  std::string bytes(12, '\0');
  Append16(bytes, 0);
  Append16(bytes, static_cast<std::uint32_t>(entries.size()));
  for (const auto& entry : entries) {
    Append32(bytes, entry.first);
    Append32(bytes, entry.second);
  }
  return bytes;
}

// The length counts the data alone, but the CRC covers the type and the data. `type` must have at
// least four characters, as exactly four are read.
void PngChunk(std::string& png, const char* type, const std::string& data) {
  AppendBigEndian32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  AppendBigEndian32(png, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

// Overwrites two bytes in place, low byte first; `at + 1` must lie within the string, since
// nothing is checked or grown.
void Store16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void Store32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

IconPe PeWithIcon(const std::vector<IconImage>& images) {
  const std::uint32_t n = static_cast<std::uint32_t>(images.size());
  // The high bit of a directory entry's target says that it leads to another directory; without it
  // the target is a data entry.
  constexpr std::uint32_t kSub = 0x80000000u;
  // The table's layout: root, the two type directories, the name levels'
  // language directories, the data entries, the group, the images.
  const std::uint32_t root = 0;
  const std::uint32_t iconNames = root + 16 + 2 * 8;
  const std::uint32_t groupNames = iconNames + 16 + n * 8;
  const std::uint32_t iconLanguages = groupNames + 16 + 8;
  const std::uint32_t groupLanguage = iconLanguages + n * 24;
  const std::uint32_t iconData = groupLanguage + 24;
  const std::uint32_t groupData = iconData + n * 16 + 16;
  // Rounded up to a multiple of eight. With one image, groupData is 160 and the group takes 20
  // bytes, so 187 & ~7 puts the first image at 184.
  std::uint32_t imageAt = (groupData + 6 + 14 * n + 7) & ~7u;

  std::string table = Directory({{3, kSub | iconNames}, {14, kSub | groupNames}});
  std::vector<std::pair<std::uint32_t, std::uint32_t>> names;
  // Entries keep the caller's order. The PE format wants IDs ascending, so pass the images sorted
  // by ID when a well-formed table is needed.
  for (std::uint32_t i = 0; i < n; ++i) names.push_back({images[i].id, kSub | (iconLanguages + i * 24)});
  table += Directory(names);
  table += Directory({{1, kSub | groupLanguage}});
  for (std::uint32_t i = 0; i < n; ++i) table += Directory({{0x409, iconData + i * 16}});
  table += Directory({{0x409, iconData + n * 16}});
  std::string imageBytes;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Data entries hold an RVA, unlike the directories, whose offsets count from the start of the
    // table. The size of imageBytes is read before this image is added, so it is where the image
    // will start.
    Append32(table, kSectionRva + imageAt + static_cast<std::uint32_t>(imageBytes.size()));
    Append32(table, static_cast<std::uint32_t>(images[i].bytes.size()));
    Append32(table, 0);
    Append32(table, 0);
    imageBytes += images[i].bytes;
    // Padding aligns the next image, while the size recorded above stays that of the image itself:
    // 1130 bytes are followed by six zeros.
    imageBytes.resize((imageBytes.size() + 7) & ~std::size_t{7}, '\0');
  }
  Append32(table, kSectionRva + groupData);
  Append32(table, 6 + 14 * n);
  Append32(table, 0);
  Append32(table, 0);
  Append16(table, 0);
  Append16(table, 1);
  Append16(table, n);
  for (const IconImage& image : images) {
    // The field is one byte, so 256 cannot be held and is written as 0; so is anything larger.
    table += static_cast<char>(image.width >= 256 ? 0 : image.width);
    table += static_cast<char>(image.height >= 256 ? 0 : image.height);
    table += '\0';
    table += '\0';
    Append16(table, 1);
    Append16(table, image.bitCount);
    Append32(table, static_cast<std::uint32_t>(image.bytes.size()));
    // The entry ends in the RT_ICON resource's ID, which ties the group to the image, where an
    // .ico file would have a 32-bit file offset.
    Append16(table, image.id);
  }
  table.resize(imageAt, '\0');
  table += imageBytes;
  // SizeOfRawData must be a multiple of the file alignment, 0x200, that MinimalPe() declares.
  table.resize((table.size() + 0x1ff) & ~std::size_t{0x1ff}, '\0');

  IconPe pe;
  pe.image = MinimalPe();
  Store16(pe.image, kPeOffset + 4 + 2, 2);  // two sections
  pe.section = kSections + 40;
  pe.image.replace(pe.section, 5, ".rsrc");
  Store32(pe.image, pe.section + 8, static_cast<std::uint32_t>(table.size()));
  Store32(pe.image, pe.section + 12, kSectionRva);
  Store32(pe.image, pe.section + 16, static_cast<std::uint32_t>(table.size()));
  Store32(pe.image, pe.section + 20, kSectionFileOffset);
  Store32(pe.image, pe.section + 36, 0x40000040);  // initialised data, read
  // SizeOfImage has to reach the end of the last section in whole 0x1000 pages: a table of 0x200
  // bytes gives 0x3000.
  Store32(pe.image, kOptional + 56, static_cast<std::uint32_t>(kSectionRva + ((table.size() + 0xfff) & ~0xfffu)));
  // A PE32 optional header's data directories start at byte 96, eight bytes each, and the resource
  // table is number 2.
  pe.resourceDirectoryEntry = kOptional + 96 + 2 * 8;
  Store32(pe.image, pe.resourceDirectoryEntry, kSectionRva);
  Store32(pe.image, pe.resourceDirectoryEntry + 4, static_cast<std::uint32_t>(table.size()));
  pe.image.resize(kSectionFileOffset, '\0');
  pe.image += table;
  pe.table = kSectionFileOffset;
  pe.groupData = kSectionFileOffset + groupData;
  for (std::uint32_t i = 0; i < n; ++i) {
    pe.dataEntries.push_back(kSectionFileOffset + iconData + i * 16);
    pe.iconLanguageDirectories.push_back(kSectionFileOffset + iconLanguages + i * 24);
  }
  return pe;
}

std::string IconBitmap(unsigned width, unsigned height, std::uint32_t colour) {
  std::string bytes;
  Append32(bytes, 40);
  Append32(bytes, width);
  Append32(bytes, height * 2);  // picture and mask
  Append16(bytes, 1);
  Append16(bytes, 32);
  Append32(bytes, 0);  // uncompressed
  Append32(bytes, 0);
  Append32(bytes, 0);
  Append32(bytes, 0);
  Append32(bytes, 0);
  Append32(bytes, 0);
  // The pixels are little-endian, so `colour` reads 0xAARRGGBB here, whereas PngImage() takes
  // 0xRRGGBBAA.
  for (unsigned i = 0; i < width * height; ++i) Append32(bytes, colour);
  // Mask rows have one bit per pixel and are padded to four bytes: a width of 16 gives 4 bytes, 48
  // gives 8.
  const unsigned maskRow = ((width + 31) / 32) * 4;
  bytes.append(static_cast<std::size_t>(maskRow) * height, '\0');
  return bytes;
}

std::string PngImage(unsigned width, unsigned height, std::uint32_t colour) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  AppendBigEndian32(header, width);
  AppendBigEndian32(header, height);
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  PngChunk(png, "IHDR", header);
  std::string raw;
  for (unsigned y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (unsigned x = 0; x < width; ++x) AppendBigEndian32(raw, colour);
  }
  // compressBound() gives the worst case to allocate; compress() then sets `size` to the bytes
  // used, and the buffer is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  PngChunk(png, "IDAT", packed);
  PngChunk(png, "IEND", "");
  return png;
}

}  // namespace testing_support
