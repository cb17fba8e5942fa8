#include "install/stream_install.h"

#include <algorithm>
#include <memory>

#include <zlib.h>

#include "install/entry_rules.h"
#include "install/unzip_archive.h"
#include "platform/files.h"
#include "platform/random_access_file.h"
#include "platform/thread_check.h"

namespace {

constexpr std::size_t kCheckBlockBytes = 1024 * 1024;
// Where the end records are looked for: the end record and the longest comment.
constexpr std::uint64_t kEndRecordsSpan = 22 + 0xffff;
// Connections that may each hold one more piece past the window.
constexpr std::uint64_t kPiecesInFlight = 16;

std::uint64_t AlignDown(std::uint64_t value, std::uint64_t unit) { return value / unit * unit; }
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

// Whether the file at `path` is the entry, by its size and CRC.
bool HoldsEntry(const std::string& path, const ZipEntry& entry) {
  std::uint64_t size = 0;
  if (!platform::GetOwnFileSize64(path, size) || size != entry.uncompressedSize) return false;
  platform::RandomAccessFile file;
  if (!file.Open(path)) return false;
  std::unique_ptr<unsigned char[]> block(new unsigned char[kCheckBlockBytes]);
  uLong crc = crc32_z(0, nullptr, 0);
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBlockBytes, size - at));
    if (file.ReadAt(at, block.get(), want) != want) return false;
    crc = crc32_z(crc, block.get(), want);
    at += want;
  }
  return static_cast<std::uint32_t>(crc) == entry.crc;
}

// Where each entry's bytes lie: from its local header to the next local
// header or the directory, whichever comes first.
std::vector<std::pair<std::uint64_t, std::uint64_t>> EntrySpans(const ZipDirectory& directory) {
  std::vector<std::uint64_t> headers;
  for (const ZipEntry& entry : directory.entries) headers.push_back(entry.localHeader);
  std::sort(headers.begin(), headers.end());
  const std::uint64_t limit = directory.records.directoryOffset;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  for (const ZipEntry& entry : directory.entries) {
    const auto next = std::upper_bound(headers.begin(), headers.end(), entry.localHeader);
    std::uint64_t end = next != headers.end() ? std::min(*next, limit) : limit;
    if (end < entry.localHeader) end = entry.localHeader;
    spans.emplace_back(entry.localHeader, end);
  }
  return spans;
}

}  // namespace

std::uint64_t StreamInstallMargin(std::uint64_t window, std::uint64_t pieceLength) {
  return window + (kPiecesInFlight + 2) * pieceLength;
}

StreamInstall::StreamInstall(StreamInstallInput input) : in_(std::move(input)) {
  const std::size_t separator = in_.archivePath.find_last_of("/\\");
  if (separator != std::string::npos) prefix_ = in_.archivePath.substr(0, separator + 1);
}

StreamInstall::~StreamInstall() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    transferOver_ = true;
  }
  changed_.notify_all();
  if (pass_.joinable()) pass_.join();
}

ByteRanges StreamInstall::CheckEarlierInstall(const PieceRecord& record) {
  ByteRanges again;
  if (record.released.Empty()) return again;
  // Nothing is released before the directory is read, nor the directory
  // itself: it is on disk.
  platform::RandomAccessFile file;
  ZipDirectory directory;
  if (!file.Open(in_.archivePath) || !ReadZipDirectory(file, directory, LocalHeaders::kLater)) {
    return record.released;
  }
  const auto spans = EntrySpans(directory);
  const EntryRules rules(directory, LocalHeaders::kLater);
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const auto [begin, end] = spans[i];
    ByteRanges kept;
    kept.Add(begin, end);
    kept.Remove(record.released);
    if (kept.Covered() == end - begin) continue;  // nothing of it released
    const EntryVerdict verdict = rules.Judge(directory.entries[i]);
    // Folders and entries never written leave nothing to check.
    const bool whole = verdict.path.isDirectory || verdict.path.refused ||
                       HoldsEntry(prefix_ + verdict.path.name, directory.entries[i]);
    if (whole) {
      installedBefore_.insert(i);
      continue;
    }
    // Its released pieces, whole, come again.
    const std::uint64_t from = AlignDown(begin, in_.pieceLength);
    const std::uint64_t to = std::min(in_.total, RoundUp(end, in_.pieceLength));
    for (const auto& [releasedBegin, releasedEnd] : record.released.ranges()) {
      const std::uint64_t a = std::max(from, releasedBegin);
      const std::uint64_t b = std::min(to, releasedEnd);
      if (a < b) again.Add(a, b);
    }
  }
  return again;
}

ByteRanges StreamInstall::Begin(const PieceRecord& record) {
  platform::ExpectWorkerThread(__func__);
  ByteRanges again = CheckEarlierInstall(record);
  {
    std::lock_guard<std::mutex> hold(lock_);
    verified_ = record.written;
    verified_.Remove(again);
    // The pass begins with the end records, which lie in the file's last
    // bytes: asked for before its thread is even under way, they take the
    // first connection instead of waiting for one to come free.
    wantedBegin_ = in_.total - std::min(in_.total, kEndRecordsSpan);
    wantedEnd_ = in_.total;
  }
  pass_ = std::thread([this] { Pass(); });
  return again;
}

void StreamInstall::Pass() {
  ExtractFailure failure;
  const bool succeeded = ZO_UncompressFile(in_.archivePath.c_str(), &failure, this);
  {
    std::lock_guard<std::mutex> hold(lock_);
    passOver_ = true;
    passSucceeded_ = succeeded;
    failure_ = failure;
  }
  changed_.notify_all();
}

void StreamInstall::Verified(const ByteRanges& written, std::uint64_t hashedTo) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    verified_ = written;
    hashedTo_ = in_.hashed ? hashedTo : in_.total;
  }
  changed_.notify_all();
}

void StreamInstall::Wanted(std::uint64_t& begin, std::uint64_t& end, std::uint64_t& horizon) {
  std::lock_guard<std::mutex> hold(lock_);
  begin = wantedBegin_;
  end = wantedEnd_;
  // The window runs from the first byte the pass still needs; what it waits
  // for comes first wherever it lies. Once the pass is over (also when it
  // found no directory to install from), the rest comes as it would.
  horizon = passOver_ ? in_.total : behind_.PrefixEnd() + in_.window;
}

ByteRanges StreamInstall::Releasable() {
  std::lock_guard<std::mutex> hold(lock_);
  ByteRanges releasable;
  if (!directoryKnown_) return releasable;
  const std::uint64_t limit = std::min(hashedTo_, directory_.records.directoryOffset);
  for (const auto& [from, to] : behind_.ranges()) {
    if (from >= limit) break;
    for (const auto& [verifiedFrom, verifiedTo] : verified_.ranges()) {
      // Only whole pieces: the rest of a piece may belong to an entry not yet read.
      const std::uint64_t begin = RoundUp(std::max(from, verifiedFrom), in_.pieceLength);
      const std::uint64_t end = AlignDown(std::min({to, verifiedTo, limit}), in_.pieceLength);
      if (begin < end) releasable.Add(begin, end);
    }
  }
  return releasable;
}

bool StreamInstall::Stopped() {
  std::lock_guard<std::mutex> hold(lock_);
  return passOver_ && directoryKnown_ && !passSucceeded_;
}

void StreamInstall::TransferEnded(bool complete) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    transferOver_ = true;
    transferComplete_ = complete;
  }
  changed_.notify_all();
}

StreamInstall::Outcome StreamInstall::Finish(ExtractFailure& failure) {
  platform::ExpectWorkerThread(__func__);
  if (pass_.joinable()) pass_.join();
  std::lock_guard<std::mutex> hold(lock_);
  failure = failure_;
  if (passSucceeded_) return Outcome::kInstalled;
  if (stoppedByTransfer_) return Outcome::kStopped;
  if (!directoryKnown_) return Outcome::kFellBack;
  return Outcome::kFailed;
}

void StreamInstall::RemoveInstalled() {
  platform::ExpectWorkerThread(__func__);
  if (!directoryKnown_) return;
  const EntryRules rules(directory_, LocalHeaders::kLater);
  std::set<std::size_t> all = installed_;
  all.insert(installedBefore_.begin(), installedBefore_.end());
  for (const std::size_t index : all) {
    const EntryVerdict verdict = rules.Judge(directory_.entries[index]);
    if (!verdict.path.isDirectory && !verdict.path.refused) platform::RemoveFile(prefix_ + verdict.path.name);
  }
}

bool StreamInstall::WaitFor(std::uint64_t begin, std::uint64_t end) {
  end = std::min(end, in_.total);
  std::unique_lock<std::mutex> hold(lock_);
  if (directoryKnown_ && current_ < spans_.size() && begin > spans_[current_].first &&
      begin <= spans_[current_].second) {
    // The entry is read front to back: what lies before this read is behind it.
    behind_.Add(spans_[current_].first, begin);
  }
  wantedBegin_ = begin;
  wantedEnd_ = end;
  changed_.wait(hold, [&] { return verified_.Covers(begin, end) || transferOver_; });
  wantedBegin_ = wantedEnd_ = 0;
  if (verified_.Covers(begin, end)) return true;
  stoppedByTransfer_ = true;
  return false;
}

bool StreamInstall::DirectoryRead(const ZipDirectory& directory, ExtractFailure& failure) {
  std::uint64_t game = 0;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    if (installedBefore_.count(i) == 0) game += directory.entries[i].uncompressedSize;
  }
  if (in_.gameSize) in_.gameSize(game);
  // The disk holds the game and, beyond it, the bytes not yet given back,
  // which are never more than the archive.
  const std::uint64_t margin =
      in_.releases ? std::min(in_.total, StreamInstallMargin(in_.window, in_.pieceLength)) : in_.total;
  const double needed = static_cast<double>(game) + static_cast<double>(margin);
  const bool fits = !in_.freeSpace || needed <= in_.freeSpace();
  std::lock_guard<std::mutex> hold(lock_);
  directory_ = directory;
  directoryKnown_ = true;
  if (!fits) {
    failure.Record(ExtractFailure::Kind::kNoSpace);
    return false;
  }
  spans_ = EntrySpans(directory);
  std::uint64_t first = directory.records.directoryOffset;
  for (const auto& span : spans_) first = std::min(first, span.first);
  behind_.Add(0, first);
  return true;
}

ArrivingArchive::Next StreamInstall::EntryBegins(std::size_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  if (transferOver_ && !transferComplete_) {
    stoppedByTransfer_ = true;
    return Next::kStop;
  }
  current_ = index;
  if (installedBefore_.count(index) == 0) return Next::kInstall;
  behind_.Add(spans_[index].first, spans_[index].second);
  return Next::kPassOver;
}

void StreamInstall::EntryEnded(std::size_t index, bool done) {
  std::lock_guard<std::mutex> hold(lock_);
  if (done) installed_.insert(index);
  behind_.Add(spans_[index].first, spans_[index].second);
}
