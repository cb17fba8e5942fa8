// A zip archive installed while it downloads: a pass over the partial file
// runs on a thread of its own beside the transfer, each of its reads waiting
// until the bytes are in verified pieces. The transfer fetches first what the
// pass waits for (the end of the file, for the directory, to begin with),
// runs no further than a window ahead of it, and gives back the space of
// the bytes the pass has gone past, so that the disk holds little more than
// the game. After a pause or a kill, what an earlier run installed is checked
// and kept, and only the released pieces of what is not whole are fetched
// again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download/piece_watcher.h"
#include "install/arriving_archive.h"
#include "install/extract_failure.h"
#include "install/zip_directory.h"

struct StreamInstallInput {
  std::string archivePath;  // the partial file; the game goes into its directory
  std::uint64_t total = 0;
  std::uint64_t pieceLength = 0;
  // The whole file's hash is kept: bytes are given back only once it has read them.
  bool hashed = false;
  // False where installed bytes cannot be given back (the whole file's hash
  // cannot save its state for a later run): the archive then stays whole
  // beside the game, and the space asked for counts it.
  bool releases = true;
  // How far the transfer may run ahead of the pass, beyond what it waits for.
  std::uint64_t window = 0;
  // Free bytes where the game goes, asked once its size is known.
  std::function<double()> freeSpace;
  // Told the size of what is left to install, once the directory is in.
  std::function<void(std::uint64_t)> gameSize;
};

// The space the disk must have beyond the game's size: the window, what the
// directory and one more piece per connection may hold.
std::uint64_t StreamInstallMargin(std::uint64_t window, std::uint64_t pieceLength);

class StreamInstall final : public ArrivingArchive, public PieceWatcher {
 public:
  explicit StreamInstall(StreamInstallInput input);
  // Waits for the pass, which gives up at once when the transfer is over.
  ~StreamInstall();
  StreamInstall(const StreamInstall&) = delete;
  StreamInstall& operator=(const StreamInstall&) = delete;

  // PieceWatcher: the download worker thread. Begin starts the pass.
  ByteRanges Begin(const PieceRecord& record) override;
  void Verified(const ByteRanges& written, std::uint64_t hashedTo) override;
  void Wanted(std::uint64_t& begin, std::uint64_t& end, std::uint64_t& horizon) override;
  ByteRanges Releasable() override;
  bool Stopped() override;
  void TransferEnded(bool complete) override;

  enum class Outcome {
    kInstalled,  // every entry is written whole
    kFailed,     // the pass failed (`failure` says why)
    kFellBack,   // the directory could not be read from the verified bytes:
                 // the archive is unpacked whole after the download, as without pieces
    kStopped,    // the transfer stopped first
  };
  // After TransferEnded: waits for the pass to end. Download worker thread.
  Outcome Finish(ExtractFailure& failure);
  // Removes the files of every entry installed from this archive, in this
  // run or an earlier one: the archive turned out not to be the publisher's.
  // After Finish. Download worker thread.
  void RemoveInstalled();

 private:
  // ArrivingArchive: the pass's thread.
  bool WaitFor(std::uint64_t begin, std::uint64_t end) override;
  std::uint64_t FinalSize() const override { return in_.total; }
  bool DirectoryRead(const ZipDirectory& directory, ExtractFailure& failure) override;
  Next EntryBegins(std::size_t index) override;
  void EntryEnded(std::size_t index, bool done) override;

  // Which entries an earlier run installed whole, among those whose bytes
  // were released, and the released pieces the others need again.
  ByteRanges CheckEarlierInstall(const PieceRecord& record);
  void Pass();

  const StreamInstallInput in_;
  std::string prefix_;  // the game's directory, with its separator
  std::thread pass_;

  // Guards everything below; changed_ wakes a read waiting for its bytes.
  std::mutex lock_;
  std::condition_variable changed_;
  ByteRanges verified_;
  std::uint64_t hashedTo_ = 0;
  bool transferOver_ = false;
  bool transferComplete_ = false;
  // What the pass waits for, empty when nothing.
  std::uint64_t wantedBegin_ = 0;
  std::uint64_t wantedEnd_ = 0;
  bool directoryKnown_ = false;
  ZipDirectory directory_;
  // Where each entry's bytes lie, by its index (see EntrySpans).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans_;
  // Bytes the pass will not read again: entries it is done with, the part of
  // the one being read that lies behind the read, and whatever precedes the
  // first entry. Whatever order the directory lists them in.
  ByteRanges behind_;
  std::size_t current_ = 0;
  std::set<std::size_t> installedBefore_;
  std::set<std::size_t> installed_;
  // A read gave up, or an entry was not begun, because the transfer stopped.
  bool stoppedByTransfer_ = false;
  bool passOver_ = false;
  bool passSucceeded_ = false;
  ExtractFailure failure_;
};
