// Decoding one stored, deflated or bzip2 zip entry straight from the archive
// file, in large blocks. Used on the prefetch workers, and on the pass thread
// for entries no worker decoded; one decoder per thread.
//
// For stored and deflated entries it only vouches for the regular case: data
// that can be read whole and that ends exactly at the entry's declared size
// (and, deflated, with its declared CRC). Anything else (corrupt data, a
// truncated archive, sizes that do not agree) is handed back as kUnsure, and
// minizip then reads the entry itself, so that such entries fail exactly as
// they always did. minizip cannot decode bzip2 (Debian builds it without), so
// bzip2 data that is not regular is kFailed. Every block before kUnsure or
// kFailed holds a whole number of kPieceBytes, and minizip would have
// delivered those pieces without error.
//
// Deflate data is decoded with ISA-L, about twice as fast as zlib, in flat
// memory. On valid data both give the same bytes; on damaged data ISA-L
// accepts Huffman code sets that zlib refuses, and may go on decoding where
// minizip would stop. Whoever hands out deflated blocks therefore holds each
// one back until the next is decoded (kHoldBackBlocks), and a wrong CRC at the
// end is kUnsure, not kLast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <bzlib.h>
#ifdef ORVANE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

#include "platform/random_access_file.h"

// Where an entry's data lies and what it should become.
struct EntryLocation {
  std::uint64_t dataOffset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint32_t crc = 0;  // as the directory declares it
  int method = 0;  // kMethodStored, kMethodDeflated or kMethodBzip2
  // No one else can read the entry (minizip cannot, its sizes or offset
  // being past 32 bits): data that is not regular is kFailed, not kUnsure.
  bool alone = false;
};

// The unit in which minizip hands out an entry's data, and so the unit of the
// progress reports.
constexpr std::size_t kPieceBytes = 16384;
// Output block of the decoder: a whole number of pieces.
constexpr std::size_t kBlockBytes = 64 * kPieceBytes;
// Decoded deflate blocks waiting for the next before they are handed out:
// garbage that ISA-L decodes from a code set zlib refuses meets an error long
// before a whole block of output.
constexpr std::size_t kHoldBackBlocks = 1;

enum class DecodeStatus {
  kMore,    // a full block; more follows
  kLast,    // the final block (perhaps empty); the CRC is complete
  kUnsure,  // nothing more from here: minizip must read the rest
  kFailed,  // the data cannot be decoded to the declared size, and no one else can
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
  std::uint32_t Crc() const { return crc_; }

 private:
  DecodeStatus NextStored(unsigned char* out, std::size_t& size);
  DecodeStatus NextDeflated(unsigned char* out, std::size_t& size);
  DecodeStatus NextBzip2(unsigned char* out, std::size_t& size);
  // Reads the next run of compressed data into input_ and sets `size`; false
  // when it cannot be read whole.
  bool ReadRun(std::size_t& size);
  // Refills the inflater's input with the next run; false as ReadRun.
  bool ReadInput();
  // One call of the inflater, its input refilled first when empty; false for
  // bad data, or data that ends before the stream does.
  bool Inflate();
  bool ReadBzip2Input();
  // After a block that ends exactly at the declared size: true when the
  // stream ends there too, without a byte more.
  bool StreamEndsHere();
  bool Bzip2EndsHere();

  const platform::RandomAccessFile& file_;
  EntryLocation where_;
  std::uint64_t readOffset_ = 0;  // compressed bytes read so far
  std::uint64_t produced_ = 0;    // uncompressed bytes handed out so far
  std::uint32_t crc_ = 0;
  bool finished_ = false;
#ifdef ORVANE_HAVE_ISAL
  std::unique_ptr<inflate_state> inflater_;  // about 40 KiB: not on the stack
#else
  bool ZlibEndsHere();
  z_stream zlib_{};
  bool zlibReady_ = false;
#endif
  bz_stream bzip2_{};
  bool bzip2Ready_ = false;
  std::unique_ptr<unsigned char[]> input_;
};
