#include "install/entry_data.h"

#include <algorithm>

#include <zlib.h>

#include "install/entry_rules.h"
#include "install/extract_display.h"
#include "install/utf8_text.h"
#include "platform/files.h"

namespace {

void PrintCloseError(int err) {
  std::printf("error %d with zipfile in unzCloseCurrentFile\n", err);
}

// Writes one piece of the entry and tells the sink; false after a failed
// write, which it reports. The stdio buffer decides when the disk is written,
// so a full disk shows after the same piece whoever decoded the data.
bool PutPiece(std::FILE* out, const std::string& outputPath, const void* data, int n,
              ExtractFailure& failure) {
  if (n > 0 && std::fwrite(data, static_cast<std::size_t>(n), 1, out) != 1) {
    ReportWriteFailure(failure, outputPath, platform::LastFileError());
    return false;
  }
  if (ExtractProgressSink sink = g_extractProgress.load()) sink(outputPath.c_str(), n);
  return true;
}

// Reads the open entry, of `size` bytes, through minizip to its end. The
// first `skip` bytes were written already from decoded blocks: minizip
// delivers them as the same whole pieces, which are passed over.
int CopyThroughMinizip(unzFile archive, char* buffer, std::FILE* out,
                       const std::string& outputPath, std::uint64_t skip, std::uint64_t size,
                       ExtractFailure& failure) {
  std::uint64_t read = 0;
  for (;;) {
    const int n = unzReadCurrentFile(archive, buffer, static_cast<unsigned>(kPieceBytes));
    if (n < 0) {
      std::printf("error %d with zipfile in unzReadCurrentFile\n", n);
      return n;
    }
    read += static_cast<std::uint64_t>(n);
    if (n > 0 && static_cast<std::uint64_t>(n) <= skip) {
      skip -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (!PutPiece(out, outputPath, buffer, n, failure)) return kWriteFailed;
    if (n > 0) continue;
    // minizip checks the CRC only of data that reaches the declared size, and
    // ends a stream that stops short of it without a word.
    if (read == size) return 0;
    std::printf("data ending short of its size in %s\n", PrintableText(outputPath).c_str());
    return UNZ_BADZIPFILE;
  }
}

enum class CopyResult { kWhole, kWriteFailed, kRestThroughMinizip, kDataError };

// Writes the decoded blocks, in the pieces minizip would have read.
// `written` counts the bytes written; `crc` is set when whole.
CopyResult CopyDecoded(EntryStream& stream, std::FILE* out, const std::string& outputPath,
                       std::uint64_t& written, std::uint32_t& crc, ExtractFailure& failure) {
  for (;;) {
    const DecodedBlock& block = stream.Next();
    if (block.status == DecodeStatus::kUnsure) return CopyResult::kRestThroughMinizip;
    if (block.status == DecodeStatus::kFailed) return CopyResult::kDataError;
    for (std::size_t at = 0; at < block.size; at += kPieceBytes) {
      const int n = static_cast<int>(std::min(kPieceBytes, block.size - at));
      if (!PutPiece(out, outputPath, block.data + at, n, failure)) return CopyResult::kWriteFailed;
      written += static_cast<std::uint64_t>(n);
    }
    if (block.status == DecodeStatus::kLast) {
      crc = block.crc;
      PutPiece(out, outputPath, nullptr, 0, failure);
      return CopyResult::kWhole;
    }
  }
}

int DataError() {
  // Printed as minizip prints data it cannot decode.
  std::printf("error %d with zipfile in unzReadCurrentFile\n", Z_DATA_ERROR);
  return Z_DATA_ERROR;
}

}  // namespace

void ReportWriteFailure(ExtractFailure& failure, const std::string& outputPath, int error) {
  std::printf("error in writing extracted file\n");
  failure.Record(platform::IsOutOfSpaceError(error) ? ExtractFailure::Kind::kNoSpace
                                                    : ExtractFailure::Kind::kEntryNotWritten,
                 outputPath, error);
}

EntryData::EntryData(MinizipPlace minizip, EntryStream stream)
    : minizip_(minizip), stream_(std::move(stream)) {}

int EntryData::OpenInMinizip() {
  int err = unzSetOffset64(minizip_.archive, minizip_.header);
  if (err == UNZ_OK) err = unzOpenCurrentFile(minizip_.archive);
  if (err != UNZ_OK) {
    std::printf("error %d with zipfile in unzOpenCurrentFile\n", err);
    return err;
  }
  open_ = true;
  return UNZ_OK;
}

void EntryData::DecodeHereUnlessDecoded(const platform::RandomAccessFile& file,
                                        const EntryLocation& where) {
  if (stream_.Decoded()) return;
  EntryLocation here = where;
  here.alone = minizip_.archive == nullptr;
  stream_ = EntryStream::DecodeHere(file, here);
}

int EntryData::CopyTo(std::FILE* out, const std::string& outputPath, char* buffer,
                      std::uint64_t size, ExtractFailure& failure) {
  std::uint64_t written = 0;
  const CopyResult copied = CopyDecoded(stream_, out, outputPath, written, crc_, failure);
  stream_.Reset();
  switch (copied) {
    case CopyResult::kWhole:
      crcChecked_ = true;
      return 0;
    case CopyResult::kWriteFailed:
      return kWriteFailed;
    case CopyResult::kDataError:
      return DataError();
    case CopyResult::kRestThroughMinizip:
      break;
  }
  // Data the decoder could not vouch for (corrupt, truncated, sizes that
  // disagree): minizip reads the entry again from its start and ends it
  // exactly as it would have alone. Its open checks the local header as the
  // entry rules did already.
  if (minizip_.archive == nullptr) return DataError();
  const int err = OpenInMinizip();
  if (err != UNZ_OK) return err;
  return CopyThroughMinizip(minizip_.archive, buffer, out, outputPath, written, size, failure);
}

int EntryData::Close(int result, std::uint32_t crc) {
  int err = UNZ_OK;
  if (open_) {
    // minizip checks the CRC here, once the whole entry has been read.
    err = unzCloseCurrentFile(minizip_.archive);
    open_ = false;
  }
  if (result != 0) return result;
  // For decoded entries the check is ours, with minizip's result.
  if (err == UNZ_OK && crcChecked_ && crc_ != crc) err = UNZ_CRCERROR;
  if (err != UNZ_OK) PrintCloseError(err);
  return err;
}

int EntryData::CloseUnwritten() {
  // Nothing is open in minizip before the copy.
  stream_.Reset();
  return kEntryNotWritten;
}
