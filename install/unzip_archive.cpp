#include "install/unzip_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "install/entry_data.h"
#include "install/entry_extras.h"
#include "install/compression_methods.h"
#include "install/entry_mode.h"
#include "install/entry_walker.h"
#include "install/extract_display.h"
#include "install/utf8_text.h"
#include "install/zip_archive.h"
#include "install/zip_directory.h"
#include "platform/file_mode.h"
#include "platform/file_times.h"
#include "platform/files.h"

namespace {

// Every read asks for at most this many uncompressed bytes, and the progress
// sink hears of each such block, whoever decoded it.
constexpr int kReadBytes = static_cast<int>(kPieceBytes);
// Output goes through a stdio buffer of our own: most game files then reach
// the disk in one write instead of one per block.
constexpr std::size_t kFileBufferBytes = 1024 * 1024;

// Reads the whole name, however long, of the entry at hand, whose
// information `info` holds, with its extra field and general-purpose flags.
// A Unicode path block for that name takes its place.
int ReadEntryName(unzFile archive, const unz_file_info64& info, std::string& rawName,
                  std::string& extra, std::uint32_t& flags) {
  rawName.assign(info.size_filename, '\0');
  extra.assign(info.size_file_extra, '\0');
  unz_file_info64 again{};
  const int err = unzGetCurrentFileInfo64(archive, &again, rawName.data(), rawName.size(),
                                          extra.data(), extra.size(), nullptr, 0);
  flags = static_cast<std::uint32_t>(info.flag);
  if (err == UNZ_OK) ApplyUnicodePath(extra, rawName, flags);
  // A name stops at a zero byte, as it would for any file system.
  rawName.resize(std::strlen(rawName.c_str()));
  return err;
}

// The same from the directory's record: no read through minizip.
void RecordedEntryName(const ZipEntry& entry, std::string& rawName, std::string& extra,
                       std::uint32_t& flags) {
  rawName = entry.rawName;
  extra = entry.extra;
  flags = entry.flags;
  ApplyUnicodePath(extra, rawName, flags);
  rawName.resize(std::strlen(rawName.c_str()));
}

// The information minizip would give of the entry, from its record; sizes
// that do not fit minizip's fields are given whole.
unz_file_info64 RecordedEntryInfo(const ZipEntry& entry) {
  unz_file_info64 info{};
  info.version = entry.versionMadeBy;
  info.version_needed = entry.versionNeeded;
  info.flag = entry.flags;
  info.compression_method = entry.method;
  info.dosDate = entry.dosDate;
  info.crc = entry.crc;
  info.compressed_size = entry.compressedSize;
  info.uncompressed_size = entry.uncompressedSize;
  info.size_filename = entry.rawName.size();
  info.size_file_extra = entry.extra.size();
  info.size_file_comment = entry.comment.size();
  info.internal_fa = entry.internalAttributes;
  info.external_fa = entry.externalAttributes;
  return info;
}

std::string DestinationPrefix(const std::string& archivePath) {
  const std::size_t separator = archivePath.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : archivePath.substr(0, separator + 1);
}

// Looks at every entry name before the first is written, then goes back to
// the first entry. A directory that cannot be read to its end is left to the
// pass itself to report.
void DecideNameEncoding(unzFile archive, std::uint64_t count, NameEncoding& encoding) {
  std::string rawName;
  std::string extra;
  std::uint32_t flags = 0;
  WalkEntriesWithInfo(archive, count, [&](std::uint64_t, const unz_file_info64& info) {
    if (ReadEntryName(archive, info, rawName, extra, flags) != UNZ_OK) return WalkStep::kStop;
    encoding.Consider(rawName, flags);
    return WalkStep::kNext;
  });
  unzGoToFirstFile(archive);
}

void PrintNextFileError(int err) {
  std::printf("ZO_UncompressFile error %d with zipfile in unzGoToNextFile\n", err);
}

// Creates the output file of a file entry. When it cannot be created, the
// entry's data is given up, the failure recorded,
// and the result for UnzipCurrentFile given: kEntryNotWritten, kWriteFailed on a full
// disk, which stops the pass, or minizip's error closing the entry.
int CreateOutput(ExtractTarget& target, const EntryPath& path, const std::string& outputPath,
                 EntryData& data, platform::FileHandle& out) {
  out = target.tree.CreateFile(path.directories, path.leaf);
  if (out) {
    std::setvbuf(out.get(), target.fileBuffer.get(), _IOFBF, kFileBufferBytes);
    return 0;
  }
  const int error = platform::LastFileError();
  std::printf("error opening %s\n", PrintableText(outputPath).c_str());
  const int closed = data.CloseUnwritten();
  if (closed != kEntryNotWritten) return closed;
  // On a full disk every further entry would fail the same way.
  if (platform::IsOutOfSpaceError(error)) {
    target.failure.Record(ExtractFailure::Kind::kNoSpace, outputPath, error);
    return kWriteFailed;
  }
  target.failure.Record(ExtractFailure::Kind::kEntryNotWritten, outputPath, error);
  return kEntryNotWritten;
}

// Flushes, dates and closes the output file of an entry whose data went
// through with `result` (0 when whole); the result after that, kWriteFailed when the
// disk refused what was buffered.
int FinishOutput(platform::FileHandle& out, int result, const std::string& extra,
                 const unz_file_info64& info, const std::string& outputPath,
                 ExtractFailure& failure) {
  if (result == 0) {
    // The buffer holds what fwrite accepted; a full disk shows only here.
    if (std::fflush(out.get()) != 0) {
      ReportWriteFailure(failure, outputPath, platform::LastFileError());
      result = kWriteFailed;
    } else {
      // Dated through the open file: no second open of every file.
      std::int64_t modified = 0;
      if (ExtendedModificationTime(extra, modified)) {
        platform::SetFileTimesFromUnix(out.get(), modified);
      } else {
        platform::SetFileTimesFromDos(out.get(), static_cast<std::uint32_t>(info.dosDate));
      }
      // A file system that keeps no permissions still gets the file.
      if (const std::uint32_t execute = EntryExecuteBits(info)) {
        platform::AddExecuteBits(out.get(), execute);
      }
    }
  }
  if (std::fclose(out.release()) != 0 && result == 0) {
    ReportWriteFailure(failure, outputPath, platform::LastFileError());
    result = kWriteFailed;
  }
  return result;
}

}  // namespace

std::uint64_t GetUncompressedTotal(const char* archivePath) {
  platform::RandomAccessFile file;
  ZipDirectory directory;
  if (file.Open(archivePath) && ReadZipDirectory(file, directory)) {
    return directory.UncompressedTotal();
  }
  ZipArchive archive = OpenZipArchive(archivePath, nullptr);
  if (!archive) return IsEmptyZipArchive(archivePath) ? 0 : 1;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) return 0;
  std::uint64_t total = 0;
  const int err = WalkEntriesWithInfo(
      archive.get(), global.number_entry, [&](std::uint64_t, const unz_file_info64& info) {
        // Sizes come from the archive: a sum that would wrap around must not
        // pass for a small one in the space check.
        constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
        total = info.uncompressed_size > kMost - total ? kMost : total + info.uncompressed_size;
        return WalkStep::kNext;
      });
  if (err != UNZ_OK) PrintNextFileError(err);
  return total;
}

bool ZO_UncompressFile(const char* archivePath, ExtractFailure* failure) {
  ExtractFailure ignored;
  ExtractFailure& why = failure != nullptr ? *failure : ignored;
  ExtractTarget target;
  // When it cannot be opened, entries the pass decodes itself fail as unreadable.
  target.file.Open(archivePath);
  target.directoryRead = ReadZipDirectory(target.file, target.directory);
  ZipArchive archive =
      OpenZipArchive(archivePath, target.directoryRead ? &target.directory : nullptr);
  if (!archive) {
    if (IsEmptyZipArchive(archivePath)) {
      std::printf("%s opened\n", PrintableText(archivePath).c_str());
      return true;
    }
    std::printf("Cannot open %s \n", PrintableText(archivePath).c_str());
    why.Record(ExtractFailure::Kind::kDamaged);
    return false;
  }
  target.prefix = DestinationPrefix(archivePath);
  // When the directory cannot be opened, every file entry reports that its
  // file could not be created.
  target.tree.Open(target.prefix);
  target.readBuffer.reset(new char[kReadBytes]);
  target.fileBuffer.reset(new char[kFileBufferBytes]);
  // The archive is named by the server's manifest: no safer than its entries.
  std::printf("%s opened\n", PrintableText(archivePath).c_str());

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) {
    why.Record(ExtractFailure::Kind::kDamaged);
    return false;
  }
  if (target.directoryRead) {
    std::string rawName;
    std::string extra;
    std::uint32_t flags = 0;
    for (const ZipEntry& entry : target.directory.entries) {
      RecordedEntryName(entry, rawName, extra, flags);
      target.encoding.Consider(rawName, flags);
    }
    target.bounds.Collect(target.directory);
    // Without workers the pass reads every entry itself.
    target.prefetch.Start(archivePath, target.directory);
  } else {
    // A directory this program cannot read, but minizip perhaps in part.
    std::uint64_t fileSize = 0;
    platform::GetFileSize64(archivePath, fileSize);
    target.bounds.Collect(archive.get(), global.number_entry, fileSize);
    DecideNameEncoding(archive.get(), global.number_entry, target.encoding);
  }

  bool everyEntryWritten = true;
  int err = 0;
  // Each entry reads its own information, and reports when it cannot.
  const int nextErr = WalkEntries(archive.get(), global.number_entry, [&](std::uint64_t i) {
    target.entryIndex = i;
    err = UnzipCurrentFile(archive.get(), target);
    if (err == kEntryNotWritten) {
      everyEntryWritten = false;
      err = 0;
    }
    return err == 0 ? WalkStep::kNext : WalkStep::kStop;
  });
  if (nextErr != UNZ_OK) {
    PrintNextFileError(nextErr);
    err = nextErr;
  }
  // What stopped the pass without saying why came from minizip: the data.
  if (err != 0) target.failure.Record(ExtractFailure::Kind::kDamaged);
  why = target.failure;
  return err == 0 && everyEntryWritten;
}

int UnzipCurrentFile(unzFile archive, ExtractTarget& target) {
  // Taken first, so that an entry passed over is given up at once.
  EntryStream stream = target.prefetch.Take(target.entryIndex);
  unz_file_info64 info{};
  std::string rawName;
  std::string extra;
  std::uint32_t flags = 0;
  const ZipEntry* entry = target.directoryRead && target.entryIndex < target.directory.entries.size()
                              ? &target.directory.entries[target.entryIndex]
                              : nullptr;
  int err = UNZ_OK;
  if (entry != nullptr) {
    info = RecordedEntryInfo(*entry);
    RecordedEntryName(*entry, rawName, extra, flags);
  } else {
    err = ReadEntryInfo(archive, info);
    if (err == UNZ_OK) err = ReadEntryName(archive, info, rawName, extra, flags);
  }
  if (err != UNZ_OK) {
    // Printed under the name this line has always carried: logs are searched for it.
    std::printf("_UnzipCurrentFile error %d with zipfile in unzGetCurrentFileInfo\n", err);
    return err;
  }
  const std::string name = target.encoding.Decode(rawName, flags);
  const EntryPath path = ParseEntryPath(
      name, HasDosDirectoryAttribute(static_cast<std::uint32_t>(info.version),
                                     static_cast<std::uint32_t>(info.external_fa)));
  if (path.refused) return 0;
  const std::string outputPath = target.prefix + path.name;

  if (path.isDirectory) {
    // Failure (it exists already, say) is not an error: a file below it
    // that cannot be created reports itself.
    target.tree.CreateDirectories(path.directories);
    std::printf("creating directory: %s\n", PrintableText(outputPath).c_str());
    return 0;
  }

  const int method = static_cast<int>(info.compression_method);
  const std::string unsupported = UnsupportedEntryReason(method, flags);
  if (!unsupported.empty()) {
    // Nothing is created: what minizip would hand out is not the file.
    std::printf("%s in %s\n", unsupported.c_str(), PrintableText(outputPath).c_str());
    target.failure.Record(ExtractFailure::Kind::kEntryNotWritten, outputPath, 0, unsupported);
    return kEntryNotWritten;
  }
  // minizip reads what fits its fields; the rest is decoded from the record.
  const bool minizipReads = entry == nullptr || entry->fitsMinizip;
  EntryData data(minizipReads ? archive : nullptr, std::move(stream));
  err = data.Open(method);
  if (err != UNZ_OK) return err;
  const std::string misfit = entry != nullptr ? target.bounds.Misfit(*entry)
                                               : target.bounds.OpenEntryMisfit(archive, info);
  if (!misfit.empty()) {
    std::printf("%s in %s\n", misfit.c_str(), PrintableText(outputPath).c_str());
    // The archive says more than it holds: damage, which a new download mends.
    target.failure.Record(ExtractFailure::Kind::kDamaged, outputPath, 0, misfit);
    return data.CloseUnwritten();
  }
  EntryLocation where;
  where.dataOffset = entry != nullptr ? entry->dataOffset : data.MinizipDataOffset();
  where.compressedSize = info.compressed_size;
  where.uncompressedSize = info.uncompressed_size;
  where.crc = static_cast<std::uint32_t>(info.crc);
  where.method = method;
  data.DecodeHereUnlessDecoded(target.file, where);

  platform::FileHandle out;
  const int created = CreateOutput(target, path, outputPath, data, out);
  if (created != 0) return created;
  int result = data.CopyTo(out.get(), outputPath, target.readBuffer.get(), info.uncompressed_size,
                           target.failure);
  result = FinishOutput(out, result, extra, info, outputPath, target.failure);
  return data.Close(result, static_cast<std::uint32_t>(info.crc));
}

void SetFileDateFromDos(const char* path, std::uint32_t dosDateTime) {
  platform::SetFileTimesFromDos(path, dosDateTime);
}
