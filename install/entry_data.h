// The data of one file entry as the extraction pass copies it out, from
// whichever reader can give it: blocks decoded ahead by a worker (or on the
// pass thread), minizip, or the decoder first and minizip for whatever the
// decoder cannot vouch for. The pass sees one interface whoever reads, and
// every entry ends with its size and CRC checked. Pass thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <unzip.h>

#include "install/entry_prefetch.h"
#include "install/extract_failure.h"
#include "platform/random_access_file.h"

// A failed write (a full disk included), which stops the pass: unlike -1,
// no minizip (UNZ_ERRNO) or zlib error.
constexpr int kWriteFailed = -1000;
// An entry not written (refused, or its file not created): the pass goes on,
// but is not whole.
constexpr int kEntryNotWritten = 1;

// Reports a failed write of the entry at `outputPath`, whose system error
// `error` was read right after the failure.
void ReportWriteFailure(ExtractFailure& failure, const std::string& outputPath, int error);

class EntryData {
 public:
  // `archive` stands on the entry; null when minizip cannot read it (its
  // sizes or offset past 32 bits). `stream` holds what a worker decoded.
  EntryData(unzFile archive, EntryStream stream);
  EntryData(const EntryData&) = delete;
  EntryData& operator=(const EntryData&) = delete;

  // Opens the entry in minizip: raw when the data comes decoded, or is bzip2
  // (Debian's minizip is built without it, and would hand out the compressed
  // bytes), so that minizip only checks the local header. UNZ_OK, or
  // minizip's error, printed. Without minizip there is nothing to open.
  int Open(int method);

  // Where the open entry's data starts, as minizip found it.
  std::uint64_t MinizipDataOffset() const;

  // Decodes the entry on this thread, from `where` in `file` (which outlives
  // this object), when no worker did and minizip cannot: bzip2 entries and
  // entries minizip cannot read.
  void DecodeHereUnlessDecoded(const platform::RandomAccessFile& file, const EntryLocation& where);

  // Copies the whole entry, of `size` bytes, into `out` in the pieces minizip
  // hands out, telling the progress sink of each; `buffer` holds one piece.
  // 0 when whole, kWriteFailed after a failed write (reported), otherwise the
  // read error, printed (UNZ_BADZIPFILE for data ending short of `size`).
  int CopyTo(std::FILE* out, const std::string& outputPath, char* buffer, std::uint64_t size,
             ExtractFailure& failure);

  // Ends an entry that CopyTo copied with `result`: minizip's close, which
  // checks the CRC of what minizip read, and the check against `crc` of what
  // came decoded. `result` when not 0, otherwise the error of either, printed.
  int Close(int result, std::uint32_t crc);

  // Ends an entry that is not written: kEntryNotWritten, or minizip's error
  // closing it (printed), which stops the pass.
  int CloseUnwritten();

 private:
  unzFile archive_;
  EntryStream stream_;
  bool open_ = false;        // open in minizip
  bool crcChecked_ = false;  // decoded whole, with crc_ of what was decoded
  std::uint32_t crc_ = 0;
};
