// What minizip is shown of a zip64 archive. Debian's minizip 1.1 takes a
// size or offset from the zip64 extra block only when its 32-bit field equals
// (unsigned long)-1, which on 64-bit Linux is never: every entry whose field
// holds the zip64 marker is read with the marker as its size or offset, and
// the block's data is then read as the next block headers. Its own search
// for the zip64 end record also takes the locator's offset as a file
// position, which misses it behind a self-extractor's program.
//
// So for an archive that uses zip64 the directory read by this program
// (install/zip_directory.h) is written out again after the file's end, each
// size and offset in its 32-bit field and counted from the file's start,
// followed by fresh end records that point minizip at it. Local headers and
// data are read where they are. An entry whose values do not fit 32 bits is
// there for minizip to step over, with zeros for them; the pass reads it
// without minizip. Runs on whichever thread opens the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/zip_directory.h"
#include "platform/zip_file_functions.h"

// True when `view` now holds the archive whose directory is `directory` as
// minizip is to read it; false when the archive needs no view (it does not
// use zip64), and minizip reads the file as it is.
bool MakeMinizipView(const ZipDirectory& directory, platform::ZipFileView& view);

// Where each entry's header lies in the directory minizip reads (the file's
// own, or the view's when MakeMinizipView made one), counted from that
// directory's start: minizip is set on an entry there (unzSetOffset64, from
// the place of the first) instead of stepping through the directory.
std::vector<std::uint64_t> MinizipHeaderPositions(const ZipDirectory& directory);
