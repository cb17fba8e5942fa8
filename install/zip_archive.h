// An open zip archive for reading, closed with its owner.
#pragma once

#include <memory>
#include <type_traits>

#include <unzip.h>

#include "install/zip_directory.h"
#include "platform/zip_file_functions.h"

// Closes the archive, and then lets go of the view minizip read it through.
struct ZipArchiveClose {
  std::shared_ptr<const platform::ZipFileView> view;
  void operator()(unzFile archive) const { unzClose(archive); }
};
using ZipArchive = std::unique_ptr<std::remove_pointer_t<unzFile>, ZipArchiveClose>;

// Opens the archive at `path` through the platform's file functions; it then
// stands on its first entry, and unzSetOffset64 sets it on any other. Null when the file is missing or not a zip. A
// zip64 archive is read through a view of its directory that minizip reads
// right (install/zip_directory_view.h).
ZipArchive OpenZipArchive(const char* path);

// The same for an archive whose directory was read already; null when it
// could not be read, and minizip reads the file as it is.
ZipArchive OpenZipArchive(const char* path, const ZipDirectory* directory);
