// Decoding one stored or deflated zip entry straight from the archive file,
// in large blocks. Used on the prefetch workers; one decoder per thread.
//
// It only vouches for the regular case: data that can be read whole and that
// ends exactly at the entry's declared size. Anything else (corrupt data, a
// truncated archive, sizes that do not agree) is handed back as kUnsure, and
// minizip then reads the entry itself, so that such entries fail exactly as
// they always did. Every block before kUnsure holds a whole number of
// kPieceBytes, and minizip would have delivered those pieces without error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <zlib.h>

#include "platform/random_access_file.h"

// Where an entry's data lies and what it should become.
struct EntryLocation {
  std::uint64_t dataOffset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  int method = 0;  // 0 stored, Z_DEFLATED
};

// The unit in which minizip hands out an entry's data, and so the unit of the
// progress reports.
constexpr std::size_t kPieceBytes = 16384;
// Output block of the decoder: a whole number of pieces.
constexpr std::size_t kBlockBytes = 64 * kPieceBytes;

enum class DecodeStatus {
  kMore,    // a full block; more follows
  kLast,    // the final block (perhaps empty); the CRC is complete
  kUnsure,  // nothing more from here: minizip must read the rest
};

class EntryDecoder {
 public:
  EntryDecoder(const platform::RandomAccessFile& file, const EntryLocation& where);
  ~EntryDecoder();
  EntryDecoder(const EntryDecoder&) = delete;
  EntryDecoder& operator=(const EntryDecoder&) = delete;

  // Fills `out` (kBlockBytes long) with the next block and sets `size`.
  DecodeStatus Next(unsigned char* out, std::size_t& size);

  // CRC-32 of everything handed out so far.
  std::uint32_t Crc() const { return static_cast<std::uint32_t>(crc_); }

 private:
  DecodeStatus NextStored(unsigned char* out, std::size_t& size);
  DecodeStatus NextDeflated(unsigned char* out, std::size_t& size);
  // Refills the input with the next piece of compressed data; false when it
  // cannot be read whole.
  bool ReadInput();
  // After a block that ends exactly at the declared size: true when the
  // stream ends there too, without a byte more.
  bool StreamEndsHere();

  const platform::RandomAccessFile& file_;
  EntryLocation where_;
  std::uint64_t readOffset_ = 0;  // compressed bytes read so far
  std::uint64_t produced_ = 0;    // uncompressed bytes handed out so far
  uLong crc_ = 0;
  bool finished_ = false;
  z_stream stream_{};
  bool streamReady_ = false;
  std::unique_ptr<unsigned char[]> input_;
};
