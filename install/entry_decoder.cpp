#include "install/entry_decoder.h"

#include <algorithm>

namespace {

// Compressed data is read in runs of whole kPieceBytes counted from the start
// of the entry, so that whatever minizip would have read by some point, this
// decoder has read too: it meets every error minizip would meet, never later.
constexpr std::size_t kInputBytes = 16 * kPieceBytes;

}  // namespace

EntryDecoder::EntryDecoder(const platform::RandomAccessFile& file, const EntryLocation& where)
    : file_(file), where_(where) {
  if (where_.method == Z_DEFLATED) {
    // Zip entries hold raw deflate data, without a zlib header.
    streamReady_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    input_.reset(new unsigned char[kInputBytes]);
  }
}

EntryDecoder::~EntryDecoder() {
  if (streamReady_) inflateEnd(&stream_);
}

DecodeStatus EntryDecoder::Next(unsigned char* out, std::size_t& size) {
  size = 0;
  if (finished_) return DecodeStatus::kUnsure;
  const DecodeStatus status =
      where_.method == Z_DEFLATED ? NextDeflated(out, size) : NextStored(out, size);
  if (status == DecodeStatus::kUnsure) {
    size = 0;
    finished_ = true;
    return status;
  }
  crc_ = crc32(crc_, out, static_cast<uInt>(size));
  if (status == DecodeStatus::kLast) finished_ = true;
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

bool EntryDecoder::ReadInput() {
  const auto size = static_cast<std::size_t>(
      std::min<std::uint64_t>(kInputBytes, where_.compressedSize - readOffset_));
  if (file_.ReadAt(where_.dataOffset + readOffset_, input_.get(), size) != size) return false;
  readOffset_ += size;
  stream_.next_in = input_.get();
  stream_.avail_in = static_cast<uInt>(size);
  return true;
}

DecodeStatus EntryDecoder::NextDeflated(unsigned char* out, std::size_t& size) {
  if (!streamReady_) return DecodeStatus::kUnsure;
  stream_.next_out = out;
  stream_.avail_out = static_cast<uInt>(kBlockBytes);
  int result = Z_OK;
  while (stream_.avail_out > 0) {
    if (stream_.avail_in == 0 && readOffset_ < where_.compressedSize && !ReadInput()) {
      return DecodeStatus::kUnsure;
    }
    result = inflate(&stream_, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) break;
    // Z_BUF_ERROR here means the compressed data ran out before the stream did.
    if (result != Z_OK || stream_.msg != nullptr) return DecodeStatus::kUnsure;
  }
  size = kBlockBytes - stream_.avail_out;
  produced_ += size;
  if (result == Z_STREAM_END) {
    return produced_ == where_.uncompressedSize ? DecodeStatus::kLast : DecodeStatus::kUnsure;
  }
  // A full block. Only one that stops short of the declared size is sure to be
  // read the same way by minizip, which cuts its reads at that size.
  if (produced_ < where_.uncompressedSize) return DecodeStatus::kMore;
  if (produced_ == where_.uncompressedSize && StreamEndsHere()) return DecodeStatus::kLast;
  return DecodeStatus::kUnsure;
}

bool EntryDecoder::StreamEndsHere() {
  unsigned char spare = 0;
  for (;;) {
    if (stream_.avail_in == 0 && readOffset_ < where_.compressedSize && !ReadInput()) {
      return false;
    }
    stream_.next_out = &spare;
    stream_.avail_out = 1;
    const int result = inflate(&stream_, Z_SYNC_FLUSH);
    if (stream_.avail_out == 0 || stream_.msg != nullptr) return false;
    if (result == Z_STREAM_END) return true;
    if (result != Z_OK) return false;
  }
}
