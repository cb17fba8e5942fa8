// The data of one file entry as the extraction pass copies it out, from
// whichever reader can give it: blocks decoded ahead by a worker (or on the
// pass thread), minizip, or the decoder first and minizip for whatever the
// decoder cannot vouch for. minizip never walks the directory: it is set on
// the entry by the place of its header, and only when the decoder hands an
// entry over. The pass sees one interface whoever reads, and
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

// Where minizip finds an entry: the archive, and the place of the entry's
// header in the directory minizip reads, counted as unzSetOffset64 counts.
// A null archive when minizip cannot read the entry (its sizes or offset
// past 32 bits).
struct MinizipPlace {
  unzFile archive = nullptr;
  std::uint64_t header = 0;
};

class EntryData {
 public:
  // `stream` holds what a worker decoded, if any.
  EntryData(MinizipPlace minizip, EntryStream stream);
  EntryData(const EntryData&) = delete;
  EntryData& operator=(const EntryData&) = delete;

  // Decodes the entry at `where` in `file` (which outlives this object) on
  // this thread when no worker did. The local header was checked with the
  // directory: minizip is opened only for what the decoder cannot vouch for.
  void DecodeHereUnlessDecoded(const platform::RandomAccessFile& file, const EntryLocation& where);

  // Copies the whole entry, of `size` bytes, into `out` in the pieces minizip
  // hands out, telling the progress sink of each; `buffer` holds one piece.
  // What the decoder cannot vouch for, minizip reads again from the entry's
  // start. 0 when whole, kWriteFailed after a failed write (reported),
  // otherwise the read error, printed (UNZ_BADZIPFILE for data ending short
  // of `size`).
  int CopyTo(std::FILE* out, const std::string& outputPath, char* buffer, std::uint64_t size,
             ExtractFailure& failure);

  // Ends an entry that CopyTo copied with `result`: minizip's close, which
  // checks the CRC of what minizip read, and the check against `crc` of what
  // came decoded. `result` when not 0, otherwise the error of either, printed.
  int Close(int result, std::uint32_t crc);

  // Ends an entry that is not written: kEntryNotWritten.
  int CloseUnwritten();

 private:
  // Opens the entry in minizip from its place; UNZ_OK or the error, printed.
  int OpenInMinizip();

  MinizipPlace minizip_;
  EntryStream stream_;
  bool open_ = false;        // open in minizip
  bool crcChecked_ = false;  // decoded whole, with crc_ of what was decoded
  std::uint32_t crc_ = 0;
};
