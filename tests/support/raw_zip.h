// Zip archives built byte by byte, for entries no writer would make: any
// method number, declared sizes and CRCs that lie, the attributes of any host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// "Version made by" for an entry made on Unix (host 3, format 3.0): its
// external attributes hold st_mode in their high 16 bits.
constexpr std::uint16_t kMadeOnUnix = 3 << 8 | 30;

struct RawZipEntry {
  std::string name;
  std::string data;  // stored as it is, whatever the method says
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t versionMadeBy = 20;  // MS-DOS
  std::uint32_t externalAttributes = 0;
  // Declared in both headers; by default the data's size and CRC.
  std::optional<std::uint32_t> compressedSize = std::nullopt;
  std::optional<std::uint32_t> uncompressedSize = std::nullopt;
  std::optional<std::uint32_t> crc = std::nullopt;
};

// Where the pieces of a built archive lie, in entry order.
struct RawZipLayout {
  std::vector<std::uint64_t> localHeaders;
  std::vector<std::uint64_t> data;
  std::uint64_t centralDirectory = 0;
};

// The archive: local headers with their data in entry order, then the central
// directory and its end record.
std::string BuildRawZip(const std::vector<RawZipEntry>& entries, RawZipLayout* layout = nullptr);

// CRC-32 as zip entries record it.
std::uint32_t ZipCrc(const std::string& bytes);

}  // namespace testing_support
