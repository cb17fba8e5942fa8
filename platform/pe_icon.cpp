#include "platform/pe_icon.h"

#include <algorithm>
#include <vector>

#include "platform/pe_headers.h"

namespace platform {
namespace {

constexpr std::uint32_t kResourceTableIndex = 2;
// The loader refuses more; a crafted count cannot make us read further.
constexpr std::uint16_t kMaxSections = 96;
constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtGroupIcon = 14;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::uint32_t kDirectoryHeaderSize = 16;
constexpr std::uint32_t kDirectoryEntrySize = 8;
constexpr std::uint32_t kDataEntrySize = 16;
constexpr std::uint32_t kGroupHeaderSize = 6;
constexpr std::uint32_t kGroupEntrySize = 14;
// A 256x256 image of 32 bits with its mask is some 270 KiB; PNG images are
// smaller. Nothing a crafted size names makes us allocate more.
constexpr std::uint32_t kMaxImageBytes = 4u << 20;
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;
// BITMAPV5HEADER, the largest header a DIB starts with.
constexpr std::uint32_t kMaxBitmapHeaderSize = 124;

// The resource section's bytes as the loader would map them: addresses
// relative to the image (RVAs) are turned into file offsets through the
// section that holds them, and every read stays inside the resource table
// the data directory names.
class ResourceTable {
 public:
  ResourceTable(const ImageReader& image, std::vector<PeSection> sections, std::uint32_t rva, std::uint32_t size)
      : image_(image), sections_(std::move(sections)), rva_(rva), size_(size) {}

  // `length` bytes at `rva` (anywhere in the image: data entries point
  // outside the table too), read from the section that holds all of them.
  bool ReadRva(std::uint32_t rva, void* out, std::uint32_t length) const {
    for (const PeSection& section : sections_) {
      if (rva < section.virtualAddress) continue;
      const std::uint64_t into = std::uint64_t{rva} - section.virtualAddress;
      if (into > section.rawSize || length > section.rawSize - into) continue;
      return image_.ReadAt(std::uint64_t{section.rawPointer} + into, out, length);
    }
    return false;
  }

  // `length` bytes at `offset` from the start of the table, inside it.
  bool Read(std::uint32_t offset, void* out, std::uint32_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    return ReadRva(rva_ + offset, out, length);
  }

  // The entry of the directory at `directory` whose ID is `id`, or (`id`
  // negative) its first entry, named or not: the one Windows takes. `target`
  // is what the entry points at, its subdirectory bit kept.
  bool FindEntry(std::uint32_t directory, long long id, std::uint32_t& target) const {
    unsigned char header[kDirectoryHeaderSize];
    if (!Read(directory, header, sizeof header)) return false;
    const std::uint32_t count = std::uint32_t{GetLe16(header + 12)} + GetLe16(header + 14);
    // Every entry the header counts must lie inside the table, so a crafted
    // count is refused before any of its entries is read.
    const std::uint64_t end = std::uint64_t{directory} + kDirectoryHeaderSize + std::uint64_t{count} * kDirectoryEntrySize;
    if (count == 0 || end > size_) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      unsigned char entry[kDirectoryEntrySize];
      if (!Read(directory + kDirectoryHeaderSize + i * kDirectoryEntrySize, entry, sizeof entry)) return false;
      const std::uint32_t name = GetLe32(entry);
      if (id < 0 || ((name & kSubdirectoryBit) == 0 && name == static_cast<std::uint32_t>(id))) {
        target = GetLe32(entry + 4);
        return true;
      }
    }
    return false;
  }

  // The data of resource `type`/`name` (`name` negative: the type's first
  // resource) in its first language: the three levels Windows walks, each
  // level's kind checked, so an entry cannot lead back up the tree.
  bool FindData(std::uint32_t type, long long name, std::uint32_t& rva, std::uint32_t& size) const {
    std::uint32_t names = 0;
    std::uint32_t languages = 0;
    std::uint32_t data = 0;
    if (!FindEntry(0, type, names) || (names & kSubdirectoryBit) == 0 ||
        !FindEntry(names & ~kSubdirectoryBit, name, languages) || (languages & kSubdirectoryBit) == 0 ||
        !FindEntry(languages & ~kSubdirectoryBit, -1, data) || (data & kSubdirectoryBit) != 0) {
      return false;
    }
    unsigned char entry[kDataEntrySize];
    if (!Read(data, entry, sizeof entry)) return false;
    rva = GetLe32(entry);
    size = GetLe32(entry + 4);
    return true;
  }

 private:
  const ImageReader& image_;
  std::vector<PeSection> sections_;
  std::uint32_t rva_;
  std::uint32_t size_;
};

// The resource table of a PE file; false when it has none we can read.
bool OpenResourceTable(const ImageReader& image, std::vector<PeSection>& sections, std::uint32_t& rva,
                       std::uint32_t& size) {
  PeHeaders headers;
  PeDataDirectory resources;
  if (!headers.Read(image) || headers.sectionCount() > kMaxSections ||
      !headers.ReadDirectory(kResourceTableIndex, resources) || resources.virtualAddress == 0 ||
      resources.size < kDirectoryHeaderSize) {
    return false;
  }
  rva = resources.virtualAddress;
  size = resources.size;
  for (std::uint16_t i = 0; i < headers.sectionCount(); ++i) {
    PeSection section;
    if (!headers.ReadSection(i, section)) return false;
    sections.push_back(section);
  }
  return true;
}

struct GroupEntry {
  unsigned width;
  unsigned height;
  unsigned colorCount;
  std::uint16_t planes;
  std::uint16_t bitCount;
  std::uint16_t id;
};

// The images of the program's first icon group; empty when there is none.
std::vector<GroupEntry> ReadGroup(const ResourceTable& table) {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  if (!table.FindData(kRtGroupIcon, -1, rva, size) || size < kGroupHeaderSize) return {};
  unsigned char header[kGroupHeaderSize];
  if (!table.ReadRva(rva, header, sizeof header) || GetLe16(header) != 0 || GetLe16(header + 2) != 1) return {};
  const std::uint16_t count = GetLe16(header + 4);
  if (std::uint64_t{kGroupHeaderSize} + std::uint64_t{kGroupEntrySize} * count > size) return {};
  std::vector<GroupEntry> entries;
  for (std::uint16_t i = 0; i < count; ++i) {
    unsigned char bytes[kGroupEntrySize];
    if (!table.ReadRva(rva + kGroupHeaderSize + kGroupEntrySize * i, bytes, sizeof bytes)) return {};
    // A width or height of 0 means 256, the largest an icon names.
    entries.push_back(GroupEntry{bytes[0] == 0 ? 256u : bytes[0], bytes[1] == 0 ? 256u : bytes[1], bytes[2],
                                 GetLe16(bytes + 4), GetLe16(bytes + 6), GetLe16(bytes + 12)});
  }
  return entries;
}

bool IsPng(const std::string& bytes) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  return bytes.size() > 8 && bytes.compare(0, 8, kSignature, 8) == 0;
}

// A DIB as icons hold it: a bitmap header of a size Windows knows, and a
// picture no larger than the header and the bytes can hold.
bool IsIconBitmap(const std::string& bytes) {
  if (bytes.size() < kBitmapInfoHeaderSize) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::uint32_t headerSize = GetLe32(data);
  const auto width = static_cast<std::int32_t>(GetLe32(data + 4));
  const auto height = static_cast<std::int32_t>(GetLe32(data + 8));
  // An icon's height counts its picture and its mask.
  return headerSize >= kBitmapInfoHeaderSize && headerSize <= kMaxBitmapHeaderSize && headerSize < bytes.size() &&
         width > 0 && width <= 256 && height > 0 && height <= 512 && GetLe16(data + 12) == 1;
}

}  // namespace

bool ReadLargestIcon(const ImageReader& image, PeIcon& icon) {
  std::vector<PeSection> sections;
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  if (!OpenResourceTable(image, sections, rva, size)) return false;
  const ResourceTable table(image, std::move(sections), rva, size);
  std::vector<GroupEntry> entries = ReadGroup(table);
  std::stable_sort(entries.begin(), entries.end(), [](const GroupEntry& a, const GroupEntry& b) {
    const unsigned areaA = a.width * a.height;
    const unsigned areaB = b.width * b.height;
    return areaA != areaB ? areaA > areaB : a.bitCount > b.bitCount;
  });
  for (const GroupEntry& entry : entries) {
    std::uint32_t dataRva = 0;
    std::uint32_t dataSize = 0;
    if (!table.FindData(kRtIcon, entry.id, dataRva, dataSize) || dataSize == 0 || dataSize > kMaxImageBytes) {
      continue;
    }
    std::string bytes(dataSize, '\0');
    if (!table.ReadRva(dataRva, &bytes[0], dataSize)) continue;
    const bool png = IsPng(bytes);
    if (!png && !IsIconBitmap(bytes)) continue;
    icon = PeIcon{std::move(bytes), png, entry.width, entry.height, entry.colorCount, entry.planes, entry.bitCount};
    return true;
  }
  return false;
}

std::string SingleIconFile(const PeIcon& icon) {
  constexpr std::uint32_t kImageOffset = 6 + 16;
  std::string file;
  const auto put16 = [&file](std::uint32_t value) {
    file += static_cast<char>(value & 0xff);
    file += static_cast<char>(value >> 8 & 0xff);
  };
  const auto put32 = [&](std::uint32_t value) {
    put16(value & 0xffff);
    put16(value >> 16);
  };
  put16(0);  // reserved
  put16(1);  // an icon, not a cursor
  put16(1);  // one image
  file += static_cast<char>(icon.width >= 256 ? 0 : icon.width);
  file += static_cast<char>(icon.height >= 256 ? 0 : icon.height);
  file += static_cast<char>(icon.colorCount & 0xff);
  file += '\0';
  put16(icon.planes);
  put16(icon.bitCount);
  put32(static_cast<std::uint32_t>(icon.bytes.size()));
  put32(kImageOffset);
  return file + icon.bytes;
}

}  // namespace platform
