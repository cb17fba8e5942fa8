// An open zip archive for reading, closed with its owner.
#pragma once

#include <memory>
#include <type_traits>

#include <unzip.h>

struct ZipArchiveClose {
  void operator()(unzFile archive) const { unzClose(archive); }
};
using ZipArchive = std::unique_ptr<std::remove_pointer_t<unzFile>, ZipArchiveClose>;

// Opens the archive at `path` through the platform's file functions; it then
// stands on its first entry. Null when the file is missing or not a zip.
ZipArchive OpenZipArchive(const char* path);

// True when the file is a zip archive without entries: nothing but the end
// record (and its comment). minizip cannot open such an archive, because it
// never looks for the end record at the very start of the file.
bool IsEmptyZipArchive(const char* path);
