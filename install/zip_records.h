// The byte layout shared by zip records: little-endian fields, and the
// blocks of an extra field. Pure functions of the bytes handed in; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Signatures of the records this program reads.
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

// Fixed sizes of those records, without their variable parts.
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kZip64EndRecordBytes = 56;
constexpr std::size_t kZip64LocatorBytes = 20;

// Extra-field block ids.
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::uint16_t kUnicodePathId = 0x7075;

// What a 32-bit size or offset field holds when its zip64 extra block has it.
constexpr std::uint32_t kZip64Marker = 0xffffffff;

inline std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(Le16(p)) | static_cast<std::uint32_t>(Le16(p + 2)) << 16;
}
inline std::uint64_t Le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}
inline const unsigned char* Bytes(const std::string& text, std::size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(text.data()) + at;
}

void AppendLe16(std::string& out, std::uint16_t value);
void AppendLe32(std::string& out, std::uint32_t value);
void AppendLe64(std::string& out, std::uint64_t value);
void PutLe32(std::string& out, std::size_t at, std::uint32_t value);

// One block of an extra field: its id and its data.
struct ExtraBlock {
  std::uint16_t id = 0;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t start = 0;  // where its header starts in the field
};

// Visits the blocks of `extra` in order; a block that runs past the end of
// the field, and whatever follows it, is not a block.
void ForEachExtraBlock(const std::string& extra, const std::function<void(const ExtraBlock&)>& visit);

// The first block with `id`; false when there is none.
bool FindExtraBlock(const std::string& extra, std::uint16_t id, ExtraBlock& block);
