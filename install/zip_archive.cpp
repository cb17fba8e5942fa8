#include "install/zip_archive.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "install/zip_directory_view.h"
#include "platform/files.h"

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
  return ZipArchive(unzOpen2_64(path, &functions), ZipArchiveClose{view});
}

bool IsEmptyZipArchive(const char* path) {
  // The end record is 22 bytes; a comment of up to 65,535 bytes may follow.
  constexpr std::size_t kEndRecordBytes = 22;
  constexpr std::size_t kMaxBytes = kEndRecordBytes + 0xffff;
  platform::FileHandle file = platform::OpenFileForRead(path);
  if (!file) return false;
  auto bytes = std::make_unique<unsigned char[]>(kMaxBytes + 1);
  const std::size_t size = std::fread(bytes.get(), 1, kMaxBytes + 1, file.get());
  if (size < kEndRecordBytes || size > kMaxBytes) return false;
  static const unsigned char kSignature[] = {'P', 'K', 5, 6};
  if (std::memcmp(bytes.get(), kSignature, sizeof kSignature) != 0) return false;
  // Disk numbers, entry counts, directory size and offset: all zero.
  for (std::size_t i = 4; i < 20; ++i) {
    if (bytes[i] != 0) return false;
  }
  const std::size_t commentBytes = bytes[20] | static_cast<std::size_t>(bytes[21]) << 8;
  return size == kEndRecordBytes + commentBytes;
}
