#include "install/entry_decoder.h"

#include <algorithm>

#ifdef ORVANE_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

#include "install/entry_rules.h"

namespace {

// Compressed data is read in runs of whole kPieceBytes counted from the start
// of the entry, so that whatever minizip would have read by some point, this
// decoder has read too: it meets every error minizip would meet, never later.
constexpr std::size_t kInputBytes = 16 * kPieceBytes;

std::uint32_t UpdateCrc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
#ifdef ORVANE_HAVE_ISAL
  return crc32_gzip_refl(crc, data, size);
#else
  return static_cast<std::uint32_t>(crc32_z(crc, data, size));
#endif
}

}  // namespace

EntryDecoder::EntryDecoder(const platform::RandomAccessFile& file, const EntryLocation& where)
    : file_(file), where_(where) {
  if (where_.method == kMethodDeflated) {
#ifdef ORVANE_HAVE_ISAL
    // Zip entries hold raw deflate data, without a header: ISAL_DEFLATE, the
    // default, with the full 32 KiB window.
    inflater_.reset(new inflate_state);
    isal_inflate_init(inflater_.get());
    input_.reset(new unsigned char[kInputBytes]);
#else
    zlibReady_ = inflateInit2(&zlib_, -MAX_WBITS) == Z_OK;
    input_.reset(new unsigned char[kInputBytes]);
#endif
  } else if (where_.method == kMethodBzip2) {
    // A whole bzip2 stream, header included. The faster of its two ways
    // (small = 0) costs about 4 MiB per decoder for the largest blocks.
    bzip2Ready_ = BZ2_bzDecompressInit(&bzip2_, 0, 0) == BZ_OK;
    input_.reset(new unsigned char[kInputBytes]);
  }
}

EntryDecoder::~EntryDecoder() {
  if (bzip2Ready_) BZ2_bzDecompressEnd(&bzip2_);
#ifndef ORVANE_HAVE_ISAL
  if (zlibReady_) inflateEnd(&zlib_);
#endif
}

DecodeStatus EntryDecoder::Next(unsigned char* out, std::size_t& size) {
  size = 0;
  if (finished_) return DecodeStatus::kUnsure;
  DecodeStatus status = DecodeStatus::kUnsure;
  switch (where_.method) {
    case kMethodDeflated: status = NextDeflated(out, size); break;
    case kMethodBzip2: status = NextBzip2(out, size); break;
    default: status = NextStored(out, size); break;
  }
  if (status == DecodeStatus::kUnsure || status == DecodeStatus::kFailed) {
    size = 0;
    finished_ = true;
    return where_.alone ? DecodeStatus::kFailed : status;
  }
  crc_ = UpdateCrc(crc_, out, size);
  if (status == DecodeStatus::kLast) {
    finished_ = true;
    // A stream decoded to the wrong CRC may hold what zlib refuses: minizip
    // reads it, and fails it as it always did.
    if (where_.method == kMethodDeflated && crc_ != where_.crc) {
      size = 0;
      return where_.alone ? DecodeStatus::kFailed : DecodeStatus::kUnsure;
    }
  }
  return status;
}

DecodeStatus EntryDecoder::NextStored(unsigned char* out, std::size_t& size) {
  // minizip stops a stored entry at whichever size is smaller and checks the
  // CRC only when it reached the declared one: sizes that differ are its case.
  if (where_.method != 0 || where_.compressedSize != where_.uncompressedSize) {
    return DecodeStatus::kUnsure;
  }
  const std::uint64_t rest = where_.uncompressedSize - produced_;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, rest));
  if (file_.ReadAt(where_.dataOffset + produced_, out, size) != size) return DecodeStatus::kUnsure;
  produced_ += size;
  return produced_ == where_.uncompressedSize ? DecodeStatus::kLast : DecodeStatus::kMore;
}

bool EntryDecoder::ReadRun(std::size_t& size) {
  size = static_cast<std::size_t>(
      std::min<std::uint64_t>(kInputBytes, where_.compressedSize - readOffset_));
  if (file_.ReadAt(where_.dataOffset + readOffset_, input_.get(), size) != size) return false;
  readOffset_ += size;
  return true;
}

#ifdef ORVANE_HAVE_ISAL
bool EntryDecoder::ReadInput() {
  std::size_t size = 0;
  if (!ReadRun(size)) return false;
  inflater_->next_in = input_.get();
  inflater_->avail_in = static_cast<std::uint32_t>(size);
  return true;
}

bool EntryDecoder::Inflate() {
  inflate_state& state = *inflater_;
  if (state.avail_in == 0 && readOffset_ < where_.compressedSize && !ReadInput()) return false;
  const std::uint32_t inBefore = state.avail_in;
  const std::uint32_t outBefore = state.avail_out;
  if (isal_inflate(&state) != ISAL_DECOMP_OK) return false;
  // Nothing taken and nothing given: the compressed data ran out before the stream.
  return state.block_state == ISAL_BLOCK_FINISH || state.avail_in != inBefore ||
         state.avail_out != outBefore;
}

DecodeStatus EntryDecoder::NextDeflated(unsigned char* out, std::size_t& size) {
  inflate_state& state = *inflater_;
  state.next_out = out;
  state.avail_out = static_cast<std::uint32_t>(kBlockBytes);
  while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
    if (!Inflate()) return DecodeStatus::kUnsure;
  }
  size = kBlockBytes - state.avail_out;
  produced_ += size;
  if (state.block_state == ISAL_BLOCK_FINISH) {
    return produced_ == where_.uncompressedSize ? DecodeStatus::kLast : DecodeStatus::kUnsure;
  }
  // A full block. Only one that stops short of the declared size is sure to be
  // read the same way by minizip, which cuts its reads at that size.
  if (produced_ < where_.uncompressedSize) return DecodeStatus::kMore;
  if (produced_ == where_.uncompressedSize && StreamEndsHere()) return DecodeStatus::kLast;
  return DecodeStatus::kUnsure;
}

bool EntryDecoder::StreamEndsHere() {
  inflate_state& state = *inflater_;
  unsigned char spare = 0;
  while (state.block_state != ISAL_BLOCK_FINISH) {
    state.next_out = &spare;
    state.avail_out = 1;
    if (!Inflate() || state.avail_out == 0) return false;
  }
  return true;
}

#else
// Without ISA-L (the Windows build) zlib decodes, as minizip would; minizip
// is left only what zlib here cannot vouch for.
DecodeStatus EntryDecoder::NextDeflated(unsigned char* out, std::size_t& size) {
  size = 0;
  if (!zlibReady_) return DecodeStatus::kUnsure;
  zlib_.next_out = out;
  zlib_.avail_out = static_cast<uInt>(kBlockBytes);
  int result = Z_OK;
  while (zlib_.avail_out > 0) {
    if (zlib_.avail_in == 0 && readOffset_ < where_.compressedSize) {
      std::size_t read = 0;
      if (!ReadRun(read)) return DecodeStatus::kUnsure;
      zlib_.next_in = input_.get();
      zlib_.avail_in = static_cast<uInt>(read);
    }
    const bool starved = zlib_.avail_in == 0;
    const uInt before = zlib_.avail_out;
    result = inflate(&zlib_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) return DecodeStatus::kUnsure;
    if (starved && zlib_.avail_out == before) return DecodeStatus::kUnsure;
  }
  size = kBlockBytes - zlib_.avail_out;
  produced_ += size;
  if (produced_ > where_.uncompressedSize) return DecodeStatus::kUnsure;
  if (result == Z_STREAM_END) {
    return produced_ == where_.uncompressedSize ? DecodeStatus::kLast : DecodeStatus::kUnsure;
  }
  if (produced_ < where_.uncompressedSize) return DecodeStatus::kMore;
  return ZlibEndsHere() ? DecodeStatus::kLast : DecodeStatus::kUnsure;
}

bool EntryDecoder::ZlibEndsHere() {
  unsigned char spare = 0;
  for (;;) {
    if (zlib_.avail_in == 0 && readOffset_ < where_.compressedSize) {
      std::size_t read = 0;
      if (!ReadRun(read)) return false;
      zlib_.next_in = input_.get();
      zlib_.avail_in = static_cast<uInt>(read);
    }
    const bool starved = zlib_.avail_in == 0;
    zlib_.next_out = &spare;
    zlib_.avail_out = 1;
    const int result = inflate(&zlib_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) return zlib_.avail_out == 1;
    if ((result != Z_OK && result != Z_BUF_ERROR) || zlib_.avail_out == 0 || starved) return false;
  }
}
#endif

bool EntryDecoder::ReadBzip2Input() {
  std::size_t size = 0;
  if (!ReadRun(size)) return false;
  bzip2_.next_in = reinterpret_cast<char*>(input_.get());
  bzip2_.avail_in = static_cast<unsigned>(size);
  return true;
}

DecodeStatus EntryDecoder::NextBzip2(unsigned char* out, std::size_t& size) {
  if (!bzip2Ready_) return DecodeStatus::kFailed;
  // Room for one byte past the declared size when the rest fits in the block,
  // so that a stream that runs long shows at once.
  const std::uint64_t rest = where_.uncompressedSize - produced_;
  const auto room = static_cast<unsigned>(rest < kBlockBytes ? rest + 1 : kBlockBytes);
  bzip2_.next_out = reinterpret_cast<char*>(out);
  bzip2_.avail_out = room;
  int result = BZ_OK;
  while (bzip2_.avail_out > 0) {
    if (bzip2_.avail_in == 0 && readOffset_ < where_.compressedSize && !ReadBzip2Input()) {
      return DecodeStatus::kFailed;
    }
    const bool starved = bzip2_.avail_in == 0;
    const unsigned before = bzip2_.avail_out;
    result = BZ2_bzDecompress(&bzip2_);
    if (result == BZ_STREAM_END) break;
    if (result != BZ_OK) return DecodeStatus::kFailed;
    // Each call decodes as far as its input goes: nothing in and nothing out
    // means the compressed data ended before the stream.
    if (starved && bzip2_.avail_out == before) return DecodeStatus::kFailed;
  }
  size = room - bzip2_.avail_out;
  produced_ += size;
  if (produced_ > where_.uncompressedSize) return DecodeStatus::kFailed;
  if (result == BZ_STREAM_END) {
    return produced_ == where_.uncompressedSize ? DecodeStatus::kLast : DecodeStatus::kFailed;
  }
  if (produced_ < where_.uncompressedSize) return DecodeStatus::kMore;
  return Bzip2EndsHere() ? DecodeStatus::kLast : DecodeStatus::kFailed;
}

bool EntryDecoder::Bzip2EndsHere() {
  char spare = 0;
  for (;;) {
    if (bzip2_.avail_in == 0 && readOffset_ < where_.compressedSize && !ReadBzip2Input()) {
      return false;
    }
    const bool starved = bzip2_.avail_in == 0;
    bzip2_.next_out = &spare;
    bzip2_.avail_out = 1;
    const int result = BZ2_bzDecompress(&bzip2_);
    if (result == BZ_STREAM_END) return bzip2_.avail_out == 1;
    if (result != BZ_OK || bzip2_.avail_out == 0 || starved) return false;
  }
}
