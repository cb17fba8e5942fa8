// The record kept beside a partial file: which of its bytes are written, and
// the validators of the file they belong to (its size, ETag and
// Last-Modified as the server first gave them).
#pragma once

#include <cstdint>
#include <string>

#include "download/byte_ranges.h"

struct PieceRecord {
  std::uint64_t total = 0;
  std::string etag;          // empty when the server sent none
  std::string lastModified;  // likewise
  ByteRanges written;
  // Of those, the ones the partial file was synced to disk with; the others
  // may have been lost by a kill or a power cut. Kept only for verified pieces.
  ByteRanges synced;
  // Of those, the ones given back to the file system once the entries in them
  // were installed: counted as written, but they read as zeros now.
  ByteRanges released;
  // Where the hash of the file's prefix stood (PrefixHash's saved state), so
  // that a later run need not read released bytes back; empty when none.
  std::string hashState;
};

// The record's text, and back; Parse is false for a text it did not write.
// Pure; any thread.
std::string FormatPieceRecord(const PieceRecord& record);
bool ParsePieceRecord(const std::string& text, PieceRecord& record);

// The record of the partial file at `partPath`, named after it. Read and
// written only as a file of the user's own (see platform/files.h); a write
// replaces the whole record in one step. Download worker thread.
std::string PieceRecordPath(const std::string& partPath);
enum class RecordRead { kNone, kRead, kUnreadable };
RecordRead LoadPieceRecord(const std::string& partPath, PieceRecord& record);
bool SavePieceRecord(const std::string& partPath, const PieceRecord& record);
void RemovePieceRecord(const std::string& partPath);
