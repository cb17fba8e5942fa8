// An archive's central directory read once, by this program rather than by
// minizip, into one record per entry with 64-bit sizes and offsets, and each
// entry's local header read once where the record says. This is the only walk
// of the directory: the pass, the space check, the entry rules and the
// workers all take their figures from here, and minizip, which reads only
// what the decoders cannot, is set on an entry by its place
// (install/zip_directory_view.h). Runs on whichever thread opens the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/zip_end_records.h"
#include "platform/random_access_file.h"

// The fields of a local header that must agree with the directory, as
// written (sizes in their 32-bit fields).
struct LocalHeaderFields {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
};

struct ZipEntry {
  std::string rawName;  // as stored, before any decoding
  std::string extra;    // the directory's extra field
  std::string comment;
  std::uint16_t versionMadeBy = 0;
  std::uint16_t versionNeeded = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  // Where its local header starts in the file, bytes in front of the
  // archive counted.
  std::uint64_t localHeader = 0;
  // Where its data starts, after the local header's name and extra field; 0
  // when the local header is not there (no signature, past the file's end).
  std::uint64_t dataOffset = 0;
  // The local header found there, when dataOffset is not 0.
  LocalHeaderFields local;
  // Its sizes and offset each fit minizip's 32-bit fields.
  bool fitsMinizip = true;
  // Any of its values came from a zip64 block.
  bool zip64 = false;
};

struct ZipDirectory {
  ZipEndRecords records;
  std::uint64_t fileSize = 0;
  std::vector<ZipEntry> entries;

  // Sum of the uncompressed sizes, at most the largest 64-bit number: a sum
  // that would wrap around must not pass for a small one in the space check.
  std::uint64_t UncompressedTotal() const;
  // True when some entry needed a zip64 block or the directory is counted by
  // a zip64 end record.
  bool UsesZip64() const;
};

// Reads the directory of the archive open in `file`. False when the file is
// not a zip, or its directory is damaged (a header cut short, a signature
// missing, a zip64 block without a value its marker asks for).
// Each entry's local header is read with the directory, or later, one at a
// time, for an archive whose entries are still arriving.
enum class LocalHeaders { kRead, kLater };
bool ReadZipDirectory(const platform::RandomAccessFile& file, ZipDirectory& directory,
                      LocalHeaders local = LocalHeaders::kRead);

// Reads the local header of `entry`: where its data starts, and the fields
// the rules compare. dataOffset stays 0 when there is no local header where
// the directory says.
void ReadLocalHeader(const platform::RandomAccessFile& file, ZipEntry& entry);
