#include "install/unzip_archive.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unzip.h>

#include "install/arriving_archive.h"
#include "install/entry_data.h"
#include "install/entry_extras.h"
#include "install/entry_prefetch.h"
#include "install/entry_rules.h"
#include "install/extract_display.h"
#include "install/utf8_text.h"
#include "install/zip_archive.h"
#include "install/zip_directory.h"
#include "install/zip_directory_view.h"
#include "platform/file_mode.h"
#include "platform/file_times.h"
#include "platform/files.h"
#include "platform/output_tree.h"
#include "platform/random_access_file.h"

namespace {

// Every read asks for at most this many uncompressed bytes, and the progress
// sink hears of each such block, whoever decoded it.
constexpr int kReadBytes = static_cast<int>(kPieceBytes);
// Output goes through a stdio buffer of our own: most game files then reach
// the disk in one write instead of one per block.
constexpr std::size_t kFileBufferBytes = 1024 * 1024;

// What one pass over an archive shares between its entries.
struct ExtractTarget {
  // The archive's directory with its trailing separator; empty for an archive
  // named without a directory, whose entries go to the current directory.
  std::string prefix;
  platform::OutputTree tree;
  platform::RandomAccessFile file;
  std::unique_ptr<char[]> readBuffer;
  std::unique_ptr<char[]> fileBuffer;
  // Entries decoded ahead; when it is not started, the pass decodes every
  // entry itself.
  EntryPrefetch prefetch;
  // The first entry or read that failed.
  ExtractFailure failure;
};

std::string DestinationPrefix(const std::string& archivePath) {
  const std::size_t separator = archivePath.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : archivePath.substr(0, separator + 1);
}

// Creates the output file of a file entry. When it cannot be created, the
// entry's data is given up, the failure recorded, and the result for
// UnzipEntry given: kEntryNotWritten, or kWriteFailed on a full disk, which
// stops the pass.
int CreateOutput(ExtractTarget& target, const EntryPath& path, const std::string& outputPath,
                 EntryData& data, platform::FileHandle& out) {
  out = target.tree.CreateFile(path.directories, path.leaf);
  if (out) {
    std::setvbuf(out.get(), target.fileBuffer.get(), _IOFBF, kFileBufferBytes);
    return 0;
  }
  const int error = platform::LastFileError();
  std::printf("error opening %s\n", PrintableText(outputPath).c_str());
  data.CloseUnwritten();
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
int FinishOutput(platform::FileHandle& out, int result, const ZipEntry& entry,
                 const std::string& outputPath, ExtractFailure& failure) {
  if (result == 0) {
    // The buffer holds what fwrite accepted; a full disk shows only here.
    if (std::fflush(out.get()) != 0) {
      ReportWriteFailure(failure, outputPath, platform::LastFileError());
      result = kWriteFailed;
    } else {
      // Dated through the open file: no second open of every file.
      std::int64_t modified = 0;
      if (ExtendedModificationTime(entry.extra, modified)) {
        platform::SetFileTimesFromUnix(out.get(), modified);
      } else {
        platform::SetFileTimesFromDos(out.get(), entry.dosDate);
      }
      // A file system that keeps no permissions still gets the file.
      if (const std::uint32_t execute = EntryExecuteBits(entry)) {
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

// Records why the entry at `outputPath` is refused, and prints it.
void RecordRefusal(ExtractFailure& failure, const EntryRefusal& refusal,
                   const std::string& outputPath) {
  std::printf("%s in %s\n", refusal.reason.c_str(), PrintableText(outputPath).c_str());
  // An archive that says more than it holds is damage, which a new download
  // mends; a method this program lacks is not.
  failure.Record(refusal.kind == EntryRefusal::Kind::kDamaged
                     ? ExtractFailure::Kind::kDamaged
                     : ExtractFailure::Kind::kEntryNotWritten,
                 outputPath, 0, refusal.reason);
}

// Unpacks one entry, as the rules judge it, with `stream` what a worker
// decoded of it. 0 when written or skipped on purpose, kEntryNotWritten when
// it was not written, kWriteFailed after a failed write, otherwise the
// minizip (or zlib, for data that cannot be decoded) error that stops the
// pass.
int UnzipEntry(const ZipEntry& entry, const EntryVerdict& verdict, MinizipPlace minizip,
               EntryStream stream, ExtractTarget& target) {
  const EntryPath& path = verdict.path;
  if (verdict.refusal.kind == EntryRefusal::Kind::kUnsafeName) return 0;
  const std::string outputPath = target.prefix + path.name;
  if (path.isDirectory) {
    // Failure (it exists already, say) is not an error: a file below it
    // that cannot be created reports itself.
    target.tree.CreateDirectories(path.directories);
    std::printf("creating directory: %s\n", PrintableText(outputPath).c_str());
    return 0;
  }
  if (verdict.refusal.kind != EntryRefusal::Kind::kNone) {
    // Nothing is created: what could be read is not the file.
    RecordRefusal(target.failure, verdict.refusal, outputPath);
    return kEntryNotWritten;
  }
  EntryLocation where;
  where.dataOffset = entry.dataOffset;
  where.compressedSize = entry.compressedSize;
  where.uncompressedSize = entry.uncompressedSize;
  where.crc = entry.crc;
  where.method = entry.method;
  EntryData data(minizip, std::move(stream));
  data.DecodeHereUnlessDecoded(target.file, where);

  platform::FileHandle out;
  const int created = CreateOutput(target, path, outputPath, data, out);
  if (created != 0) return created;
  int result = data.CopyTo(out.get(), outputPath, target.readBuffer.get(), entry.uncompressedSize,
                           target.failure);
  result = FinishOutput(out, result, entry, outputPath, target.failure);
  return data.Close(result, entry.crc);
}

}  // namespace

std::uint64_t GetUncompressedTotal(const char* archivePath) {
  platform::RandomAccessFile file;
  ZipDirectory directory;
  if (!file.Open(archivePath) || !ReadZipDirectory(file, directory)) return 1;
  return directory.UncompressedTotal();
}

bool ZO_UncompressFile(const char* archivePath, ExtractFailure* failure, ArrivingArchive* arriving) {
  ExtractFailure ignored;
  ExtractFailure& why = failure != nullptr ? *failure : ignored;
  // Outlives the pass's workers, which read it.
  ZipDirectory directory;
  ExtractTarget target;
  target.file.SetGate(arriving);
  const LocalHeaders local = arriving != nullptr ? LocalHeaders::kLater : LocalHeaders::kRead;
  if (!target.file.Open(archivePath) || !ReadZipDirectory(target.file, directory, local)) {
    // An archive still arriving is unpacked whole afterwards, which says so then.
    if (arriving == nullptr) std::printf("Cannot open %s \n", PrintableText(archivePath).c_str());
    why.Record(ExtractFailure::Kind::kDamaged);
    return false;
  }
  if (arriving != nullptr && !arriving->DirectoryRead(directory, why)) return false;
  // minizip reads only what no decoder takes; it cannot open an archive
  // without entries, which has nothing for it to read.
  ZipArchive archive;
  if (!directory.entries.empty()) {
    archive = OpenZipArchive(archivePath, &directory);
    if (!archive) {
      std::printf("Cannot open %s \n", PrintableText(archivePath).c_str());
      why.Record(ExtractFailure::Kind::kDamaged);
      return false;
    }
  }
  target.prefix = DestinationPrefix(archivePath);
  // When the directory cannot be opened, every file entry reports that its
  // file could not be created.
  target.tree.Open(target.prefix);
  target.readBuffer.reset(new char[kReadBytes]);
  target.fileBuffer.reset(new char[kFileBufferBytes]);
  // The archive is named by the server's manifest: no safer than its entries.
  std::printf("%s opened\n", PrintableText(archivePath).c_str());

  const EntryRules rules(directory, local);
  // minizip stands on the first entry once opened: the others lie at their
  // distance from it.
  const std::uint64_t firstHeader = archive ? unzGetOffset64(archive.get()) : 0;
  const std::vector<std::uint64_t> headers = MinizipHeaderPositions(directory);
  // Without workers the pass decodes every entry itself. Workers would read
  // ahead of what has arrived.
  if (arriving == nullptr) target.prefetch.Start(archivePath, directory);

  bool everyEntryWritten = true;
  int err = 0;
  for (std::size_t i = 0; i < directory.entries.size() && err == 0; ++i) {
    // Taken first, so that an entry passed over is given up at once.
    EntryStream stream = target.prefetch.Take(i);
    ZipEntry& entry = directory.entries[i];
    if (arriving != nullptr) {
      const ArrivingArchive::Next next = arriving->EntryBegins(i);
      if (next == ArrivingArchive::Next::kStop) return false;
      if (next == ArrivingArchive::Next::kPassOver) continue;
      ReadLocalHeader(target.file, entry);
    }
    MinizipPlace minizip;
    if (entry.fitsMinizip) minizip = MinizipPlace{archive.get(), firstHeader + headers[i]};
    err = UnzipEntry(entry, rules.Judge(entry), minizip, std::move(stream), target);
    if (arriving != nullptr) arriving->EntryEnded(i, err == 0);
    if (err == kEntryNotWritten) {
      everyEntryWritten = false;
      err = 0;
    }
  }
  // What stopped the pass without saying why came from minizip: the data.
  if (err != 0) target.failure.Record(ExtractFailure::Kind::kDamaged);
  why = target.failure;
  return err == 0 && everyEntryWritten;
}

void SetFileDateFromDos(const char* path, std::uint32_t dosDateTime) {
  platform::SetFileTimesFromDos(path, dosDateTime);
}
