#include "install/unzip_archive.h"

#include <cstdio>
#include <cstring>

#include "install/extract_display.h"
#include "install/zip_archive.h"
#include "platform/file_times.h"

namespace {

// Every read asks for at most this many uncompressed bytes, and the progress
// sink hears of each such block.
constexpr int kReadBytes = 16384;
// Output goes through a stdio buffer of our own: most game files then reach
// the disk in one write instead of one per block.
constexpr std::size_t kFileBufferBytes = 1024 * 1024;

// Reads the current entry's information and its whole name, however long.
int ReadEntryInfo(unzFile archive, unz_file_info64& info, std::string& rawName) {
  int err = unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  rawName.assign(info.size_filename, '\0');
  err = unzGetCurrentFileInfo64(archive, &info, rawName.data(), rawName.size(), nullptr, 0,
                                nullptr, 0);
  // A name stops at a zero byte, as it would for any file system.
  rawName.resize(std::strlen(rawName.c_str()));
  return err;
}

std::string DestinationPrefix(const std::string& archivePath) {
  const std::size_t separator = archivePath.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : archivePath.substr(0, separator + 1);
}

// Looks at every entry name before the first is written, then goes back to
// the first entry. A directory that cannot be read to its end is left to the
// pass itself to report.
void DecideNameEncoding(unzFile archive, std::uint64_t count, NameEncoding& encoding) {
  unz_file_info64 info{};
  std::string rawName;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (ReadEntryInfo(archive, info, rawName) != UNZ_OK) break;
    encoding.Consider(rawName, static_cast<std::uint32_t>(info.flag));
    if (i + 1 < count && unzGoToNextFile(archive) != UNZ_OK) break;
  }
  unzGoToFirstFile(archive);
}

void PrintCloseError(int err) {
  std::printf("error %d with zipfile in unzCloseCurrentFile\n", err);
}

}  // namespace

std::uint64_t GetUncompressedTotal(const char* archivePath) {
  ZipArchive archive = OpenZipArchive(archivePath);
  if (!archive) return IsEmptyZipArchive(archivePath) ? 0 : 1;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) return 0;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < global.number_entry;) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      break;
    }
    total += info.uncompressed_size;
    ++i;
    if (i < global.number_entry) {
      const int err = unzGoToNextFile(archive.get());
      if (err != UNZ_OK) {
        std::printf("ZO_UncompressFile error %d with zipfile in unzGoToNextFile\n", err);
        break;
      }
    }
  }
  return total;
}

bool ZO_UncompressFile(const char* archivePath) {
  ZipArchive archive = OpenZipArchive(archivePath);
  if (!archive) {
    if (IsEmptyZipArchive(archivePath)) {
      std::printf("%s opened\n", archivePath);
      return true;
    }
    std::printf("Cannot open %s \n", archivePath);
    return false;
  }
  ExtractTarget target;
  target.prefix = DestinationPrefix(archivePath);
  // When the directory cannot be opened, every file entry reports that its
  // file could not be created.
  target.tree.Open(target.prefix);
  target.readBuffer.reset(new char[kReadBytes]);
  target.fileBuffer.reset(new char[kFileBufferBytes]);
  std::printf("%s opened\n", archivePath);

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) return false;
  DecideNameEncoding(archive.get(), global.number_entry, target.encoding);

  bool everyEntryWritten = true;
  int err = 0;
  for (std::uint64_t i = 0; i < global.number_entry;) {
    err = _UnzipCurrentFile(archive.get(), target);
    if (err == kEntryNotWritten) {
      everyEntryWritten = false;
      err = 0;
    }
    if (err != 0) break;
    ++i;
    if (i < global.number_entry) {
      err = unzGoToNextFile(archive.get());
      if (err != UNZ_OK) {
        std::printf("ZO_UncompressFile error %d with zipfile in unzGoToNextFile\n", err);
        break;
      }
    }
  }
  return err == 0 && everyEntryWritten;
}

int _UnzipCurrentFile(unzFile archive, ExtractTarget& target) {
  unz_file_info64 info{};
  std::string rawName;
  int err = ReadEntryInfo(archive, info, rawName);
  if (err != UNZ_OK) {
    std::printf("_UnzipCurrentFile error %d with zipfile in unzGetCurrentFileInfo\n", err);
    return err;
  }
  const auto flags = static_cast<std::uint32_t>(info.flag);
  std::string name;
  if (!target.encoding.Decode(rawName, flags, name)) {
    // Undecodable bytes must not become a file name.
    std::printf("error opening %s%s\n", target.prefix.c_str(), rawName.c_str());
    return kEntryNotWritten;
  }
  const EntryPath path = ParseEntryPath(name);
  if (path.refused) return 0;
  const std::string outputPath = target.prefix + path.name;

  if (path.isDirectory) {
    // Failure (it exists already, say) is not an error: a file below it
    // that cannot be created reports itself.
    target.tree.CreateDirectories(path.directories);
    std::printf("creating directory: %s\n", outputPath.c_str());
    return 0;
  }

  err = unzOpenCurrentFile(archive);
  if (err != UNZ_OK) {
    std::printf("error %d with zipfile in unzOpenCurrentFile\n", err);
    return err;
  }
  platform::OutputFile out = target.tree.CreateFile(path.directories, path.leaf);
  if (!out) {
    std::printf("error opening %s\n", outputPath.c_str());
    err = unzCloseCurrentFile(archive);
    if (err != UNZ_OK) {
      PrintCloseError(err);
      return err;
    }
    return kEntryNotWritten;
  }
  std::setvbuf(out.get(), target.fileBuffer.get(), _IOFBF, kFileBufferBytes);

  char* buffer = target.readBuffer.get();
  int result = 0;
  for (;;) {
    const int n = unzReadCurrentFile(archive, buffer, kReadBytes);
    if (n < 0) {
      std::printf("error %d with zipfile in unzReadCurrentFile\n", n);
      result = n;
      break;
    }
    if (n > 0 && std::fwrite(buffer, static_cast<std::size_t>(n), 1, out.get()) != 1) {
      std::printf("error in writing extracted file\n");
      result = -1;
      break;
    }
    if (ExtractProgressSink sink = g_extractProgress.load()) sink(outputPath.c_str(), n);
    if (n == 0) break;
  }
  if (result == 0) {
    // The buffer holds what fwrite accepted; a full disk shows only here.
    if (std::fflush(out.get()) != 0) {
      std::printf("error in writing extracted file\n");
      result = -1;
    } else {
      // Dated through the open file: no second open of every file.
      platform::SetFileTimesFromDos(out.get(), static_cast<std::uint32_t>(info.dosDate));
    }
  }
  if (std::fclose(out.release()) != 0 && result == 0) {
    std::printf("error in writing extracted file\n");
    result = -1;
  }
  if (result != 0) {
    unzCloseCurrentFile(archive);
    return result;
  }
  // minizip checks the CRC here, once the whole entry has been read.
  err = unzCloseCurrentFile(archive);
  if (err != UNZ_OK) PrintCloseError(err);
  return err;
}

void SetFileDateFromDos(const char* path, std::uint32_t dosDateTime) {
  platform::SetFileTimesFromDos(path, dosDateTime);
}
