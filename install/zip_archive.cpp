/*
 * Opens an archive for minizip, reading its directory first when the caller has not.
 */
#include "install/zip_archive.h"

#include <memory>

#include "install/zip_directory_view.h"

ZipArchive OpenZipArchive(const char* path) {
  platform::RandomAccessFile file;
  ZipDirectory directory;
  const bool read = file.Open(path) && ReadZipDirectory(file, directory);
  return OpenZipArchive(path, read ? &directory : nullptr);
}

ZipArchive OpenZipArchive(const char* path, const ZipDirectory* directory) {
  auto view = std::make_shared<platform::ZipFileView>();
  if (directory == nullptr || !MakeMinizipView(*directory, *view)) view.reset();
  zlib_filefunc64_def functions;
  platform::FillZipFileFunctions(&functions, view.get());
  // The file functions were given a bare pointer to the view; the deleter's share keeps it alive
  // until unzClose.
  return ZipArchive(unzOpen2_64(path, &functions), ZipArchiveClose{view});
}
