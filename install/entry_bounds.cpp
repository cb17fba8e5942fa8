#include "install/entry_bounds.h"

#include <algorithm>

#include "install/compression_methods.h"
#include "install/entry_walker.h"

namespace {

// Signature, versions, flags, method, time, CRC, sizes, name and extra lengths.
constexpr std::uint64_t kLocalHeaderBytes = 30;

}  // namespace

std::uint64_t OpenEntryLocalHeader(unzFile archive, const unz_file_info64& info) {
  // minizip places the data right after the local header, its name (as long
  // as the central one, which it checks) and its extra field.
  const int extra = unzGetLocalExtrafield(archive, nullptr, 0);
  return unzGetCurrentFileZStreamPos64(archive) - kLocalHeaderBytes - info.size_filename -
         static_cast<std::uint64_t>(std::max(extra, 0));
}

void EntryBounds::Collect(unzFile archive, std::uint64_t count, std::uint64_t fileSize) {
  headers_.clear();
  fileSize_ = fileSize;
  unzGoToFirstFile(archive);
  // Offsets in the central directory are counted from the archive's start,
  // which may lie behind bytes put in front of it; the first local header
  // usually starts the archive, so adding its place never puts the directory
  // too early.
  const std::uint64_t directory = unzGetOffset64(archive);
  WalkEntriesWithInfo(archive, count, [&](std::uint64_t, const unz_file_info64& info) {
    if (unzOpenCurrentFile2(archive, nullptr, nullptr, 1) == UNZ_OK) {
      headers_.push_back(OpenEntryLocalHeader(archive, info));
      unzCloseCurrentFile(archive);
    }
    return WalkStep::kNext;
  });
  std::sort(headers_.begin(), headers_.end());
  directory_ = directory + (headers_.empty() ? 0 : headers_.front());
  unzGoToFirstFile(archive);
}

void EntryBounds::Collect(const ZipDirectory& directory) {
  headers_.clear();
  fileSize_ = directory.fileSize;
  for (const ZipEntry& entry : directory.entries) {
    if (entry.dataOffset != 0) headers_.push_back(entry.localHeader);
  }
  std::sort(headers_.begin(), headers_.end());
  directory_ = directory.records.directoryOffset;
}

std::uint64_t EntryBounds::DataLimit(std::uint64_t localHeader) const {
  std::uint64_t limit = fileSize_;
  const auto next = std::upper_bound(headers_.begin(), headers_.end(), localHeader);
  if (next != headers_.end()) limit = std::min(limit, *next);
  if (directory_ > localHeader) limit = std::min(limit, directory_);
  return limit;
}

std::string EntryBounds::Misfit(int method, std::uint64_t compressedSize,
                                std::uint64_t uncompressedSize, std::uint64_t localHeader,
                                std::uint64_t dataOffset) const {
  if (dataOffset == 0) return "no local header";
  if (method != kMethodStored) return std::string();
  if (compressedSize != uncompressedSize) return "stored sizes that disagree";
  const std::uint64_t limit = DataLimit(localHeader);
  if (dataOffset > limit || compressedSize > limit - dataOffset) {
    return "a stored size running past its data";
  }
  return std::string();
}

std::string EntryBounds::Misfit(const ZipEntry& entry) const {
  return Misfit(entry.method, entry.compressedSize, entry.uncompressedSize, entry.localHeader,
                entry.dataOffset);
}

std::string EntryBounds::OpenEntryMisfit(unzFile archive, const unz_file_info64& info) const {
  return Misfit(static_cast<int>(info.compression_method), info.compressed_size,
                info.uncompressed_size, OpenEntryLocalHeader(archive, info),
                unzGetCurrentFileZStreamPos64(archive));
}
