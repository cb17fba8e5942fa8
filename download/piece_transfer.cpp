#include "download/piece_transfer.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/thread_check.h"

namespace {

// libcurl's default 16 KiB receive buffer costs a third of the throughput on
// a fast link, and writes of 256 KiB beat both 64 KiB and 1 MiB ones, whose
// copy into the page cache no longer comes from the processor's cache: each
// connection gathers its bytes in a buffer of that size before writing them.
constexpr long kReceiveBufferBytes = 512 * 1024;
constexpr std::size_t kFileBufferBytes = 256 * 1024;
// Pieces shrink towards the end of the file, so that the last ones finish
// together; a piece is split only when both halves are worth a request.
constexpr std::uint64_t kMinPieceBytes = 1024 * 1024;
constexpr std::uint64_t kMaxPieceBytes = 8 * 1024 * 1024;
constexpr std::uint64_t kMinSplitBytes = 512 * 1024;
// A kill loses at most what was written since the record was last replaced.
constexpr auto kRecordEvery = std::chrono::seconds(1);
// Reading back for the hash is spread over the turns of the loop.
constexpr std::uint64_t kHashStepBytes = 16 * 1024 * 1024;
// A piece that comes wrong this often is wrong at its source: the run ends.
constexpr int kAttemptsPerBadPiece = 3;
// Pause is seen within this, also while every connection waits to reconnect.
constexpr long kLongestWaitMs = 250;
// Verified pieces recorded since the partial file was last synced are read
// back after a kill; syncing this often bounds that work.
constexpr auto kSyncEvery = std::chrono::seconds(5);
// While a reader installs the file as it arrives, requests stay small enough
// for every connection to fit in the window it may run ahead.
constexpr std::uint64_t kMaxPieceBytesWhileRead = 4 * 1024 * 1024;
// Space is given back this often at most, so that the record is not
// rewritten for every piece.
constexpr auto kReleaseEvery = std::chrono::milliseconds(50);
// A transfer held back by its reader looks again this soon.
constexpr long kHeldBackWaitMs = 5;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The part of `ranges` inside `within`.
ByteRanges Overlap(const ByteRanges& ranges, const ByteRanges& within) {
  ByteRanges overlap;
  for (const auto& [begin, end] : ranges.ranges()) {
    for (const auto& [otherBegin, otherEnd] : within.ranges()) {
      const std::uint64_t from = std::max(begin, otherBegin);
      const std::uint64_t to = std::min(end, otherEnd);
      if (from < to) overlap.Add(from, to);
    }
  }
  return overlap;
}

double AsProgressSize(std::uint64_t total) {
  return total == kUnknownTotal ? -1.0 : static_cast<double>(total);
}

}  // namespace

// One request of a connection: everything that starts afresh with it.
struct PieceTransfer::Attempt {
  AskedBytes asked;
  std::uint64_t streamAt = 0;  // the file offset of the answer's next body byte
  AnswerHeaders answer;
  std::optional<AnswerVerdict> verdict;  // once its headers are complete
  bool cancelled = false;   // ended by the transfer itself: no failure
  bool pieceEnded = false;  // its piece is whole; the rest of the answer is not wanted
  bool gotData = false;
  int generation = 0;       // the backoff's, when it began
  Clock::time_point lastByte{};
};

struct PieceTransfer::Connection {
  PieceTransfer* owner = nullptr;
  CurlEasy easy;
  std::unique_ptr<curl_slist, SlistFree> headers;
  std::unique_ptr<char[]> buffer{new char[kFileBufferBytes]};
  std::size_t buffered = 0;
  std::uint64_t bufferAt = 0;  // the file offset of buffer[0]
  int piece = -1;
  int source = -1;    // the address of its latest request, in the source table
  bool busy = false;  // in the multi handle
  Attempt attempt;
  // The verified piece being hashed: where it begins (kUnknownTotal: none)
  // and the offset of its next byte.
  Sha256 pieceHash;
  std::uint64_t hashBegin = kUnknownTotal;
  std::uint64_t hashNext = 0;
};

PieceTransfer::PieceTransfer(PieceTransferInput input)
    : in_(std::move(input)), record_(in_.record) {}

PieceTransfer::~PieceTransfer() {
  for (auto& connection : connections_) {
    if (connection->busy) curl_multi_remove_handle(multi_.get(), connection->easy.get());
  }
  connections_.clear();
  multi_.reset();
}

bool PieceTransfer::Prepare() {
  multi_.reset(curl_multi_init());
  if (!multi_) return false;
  // Over HTTP/2 the pieces would share one connection, and with it the
  // per-connection limit that several connections are there to get around.
  curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  return AddConnection() != nullptr;
}

CURL* PieceTransfer::firstEasyHandle() const {
  return connections_.empty() ? nullptr : connections_.front()->easy.get();
}

PieceTransfer::Connection* PieceTransfer::AddConnection() {
  auto connection = std::make_unique<Connection>();
  connection->owner = this;
  connection->easy.reset(curl_easy_init());
  CURL* easy = connection->easy.get();
  if (easy == nullptr || curl_easy_setopt(easy, CURLOPT_URL, in_.url.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, connection.get()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, connection.get()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_PRIVATE, connection.get()) != CURLE_OK) {
    return nullptr;
  }
  connections_.push_back(std::move(connection));
  return connections_.back().get();
}

int PieceTransfer::Busy() const {
  return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                        [](const auto& connection) { return connection->busy; }));
}

std::uint64_t PieceTransfer::PieceBytes() const {
  // The plan rounds a verified transfer's pieces to whole verified pieces.
  const int limit = std::min(limit_, sources_->Capacity());
  if (limit <= 1) return kUnknownTotal;
  return std::clamp<std::uint64_t>(plan_.Unclaimed() / static_cast<std::uint64_t>(limit), kMinPieceBytes,
                                   in_.watcher != nullptr ? kMaxPieceBytesWhileRead : kMaxPieceBytes);
}

TransferEnd PieceTransfer::Run() {
  platform::ExpectWorkerThread(__func__);
  const std::uint64_t total = record_.total;
  verifying_ = in_.pieceLength > 0 && total != kUnknownTotal &&
               in_.pieceSha256.size() == (total + in_.pieceLength - 1) / in_.pieceLength;
  if (verifying_) {
    // Only whole pieces count as written: a piece begun earlier comes again whole.
    ByteRanges whole;
    for (const auto& [begin, end] : record_.written.ranges()) {
      const std::uint64_t from = (begin + in_.pieceLength - 1) / in_.pieceLength * in_.pieceLength;
      const std::uint64_t to = end == total ? end : end / in_.pieceLength * in_.pieceLength;
      if (from < to) whole.Add(from, to);
    }
    record_.written = whole;
    plan_.SetAlignment(in_.pieceLength);
    if (!CheckUnsyncedPieces()) return TransferEnd::kDiskError;
    if (in_.watcher != nullptr) {
      const ByteRanges again = in_.watcher->Begin(record_);
      record_.written.Remove(again);
      record_.synced.Remove(again);
      record_.released.Remove(again);
    }
  } else {
    // Only verified pieces are read while they arrive.
    in_.watcher = nullptr;
  }
  plan_.Reset(total, record_.written);
  limit_ = std::max(1, in_.connections);
  if (total == kUnknownTotal) {
    limit_ = 1;
  } else {
    const std::uint64_t missing = total - record_.written.Covered();
    limit_ = static_cast<int>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(limit_), std::max<std::uint64_t>(1, (missing + kMinPieceBytes - 1) / kMinPieceBytes)));
  }
  // Mirrors only where each piece is checked: a mirror's validators say
  // nothing of whether it serves the publisher's file.
  std::vector<std::string> urls{in_.url};
  if (verifying_) {
    for (const std::string& mirror : in_.mirrors) {
      if (std::find(urls.begin(), urls.end(), mirror) == urls.end()) urls.push_back(mirror);
    }
  }
  sources_.emplace(urls, in_.retry, urls.size() == 1 ? limit_ : std::min(limit_, in_.connectionsPerSource));
  (*sources_)[0].etag = record_.etag;
  (*sources_)[0].lastModified = record_.lastModified;
  if (in_.watcher != nullptr) TellWatcher();
  began_ = Clock::now();
  syncedAt_ = began_;
  recordSavedAt_ = began_;
  // A partial file kept without a record gets one before its first new byte.
  SaveRecord();

  for (;;) {
    if (plan_.Complete()) EndWith(TransferEnd::kComplete);
    if (in_.abortRequested->load()) EndWith(TransferEnd::kPaused);
    if (end_) break;
    Clock::time_point now = Clock::now();
    StartRequests(now);
    if (end_) break;
    // Nothing in flight and nothing to wait for: nothing is left to ask for.
    if (Busy() == 0 && (!sources_->AnyUsable() || (sources_->Pick(now, {}, true) >= 0 && !HeldBack()))) {
      EndWith(TransferEnd::kGaveUp);
      break;
    }
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    now = Clock::now();
    CollectFinished(now);
    DropSilent(now);
    if (in_.hash != nullptr && !in_.hash->CatchUp(in_.partFile, plan_.written(), kHashStepBytes)) {
      EndWith(TransferEnd::kDiskError);
    }
    if (in_.watcher != nullptr) TellWatcher();
    if (end_ || plan_.Complete()) continue;
    Publish(now);
    long timeoutMs = Busy() == 0 ? sources_->MillisecondsUntilDue(now, kLongestWaitMs) : kLongestWaitMs;
    if (HeldBack()) timeoutMs = std::min(timeoutMs, kHeldBackWaitMs);
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(timeoutMs), nullptr);
  }

  for (auto& connection : connections_) {
    if (connection->busy) Finish(*connection);
  }
  // The bytes gathered before a pause may be the last ones the file lacked.
  if (plan_.Complete() && end_ != TransferEnd::kChanged && end_ != TransferEnd::kDiskError) {
    end_ = TransferEnd::kComplete;
  }
  if (end_ == TransferEnd::kComplete && in_.hash != nullptr &&
      !in_.hash->CatchUp(in_.partFile, plan_.written(), kUnknownTotal)) {
    end_ = TransferEnd::kDiskError;
  }
  if (end_ != TransferEnd::kChanged) {
    if (verifying_) {
      SyncAndSaveRecord();
    } else {
      SaveRecord();
    }
  }
  Publish(Clock::now());
  return *end_;
}

void PieceTransfer::StartRequests(Clock::time_point now) {
  while (!end_ && Busy() < limit_) {
    const int source = sources_->Pick(now, {}, true);
    if (source < 0) return;
    Connection* idle = nullptr;
    for (auto& connection : connections_) {
      if (!connection->busy) {
        idle = connection.get();
        break;
      }
    }
    if (idle == nullptr) idle = AddConnection();
    if (idle == nullptr) {
      // libcurl makes no more handles: go on with those there are.
      limit_ = std::max(1, Busy());
      return;
    }
    int piece = -1;
    if (!plan_.Take(PieceBytes(), kMinSplitBytes, piece)) return;
    int chosen = source;
    const auto bad = badSourcesOfPiece_.find(plan_.piece(piece).begin / std::max<std::uint64_t>(1, in_.pieceLength));
    if (verifying_ && bad != badSourcesOfPiece_.end() && bad->second.count(source) != 0) {
      // A piece that came wrong is asked of another source; of the one that
      // sent it only when nothing else is under way.
      chosen = sources_->Pick(now, bad->second, Busy() == 0);
      if (chosen < 0) {
        plan_.Drop(piece);
        return;
      }
    }
    if (!Start(*idle, piece, chosen, now)) {
      plan_.Drop(piece);
      // Only a libcurl out of memory refuses a request.
      EndWith(TransferEnd::kGaveUp);
    }
  }
}

bool PieceTransfer::Start(Connection& connection, int piece, int sourceIndex, Clock::time_point now) {
  const SourceTable::Source& source = (*sources_)[sourceIndex];
  const Piece& bytes = plan_.piece(piece);
  const std::uint64_t total = record_.total;
  // A server that ignores ranges sends the whole file whatever is asked: ask
  // for it plainly, and skip what is written already as it comes again.
  const std::uint64_t from = wholeFileStream_ ? 0 : bytes.begin;
  connection.piece = piece;
  connection.source = sourceIndex;
  Attempt& attempt = connection.attempt = Attempt();
  attempt.asked = AskedBytes{from, bytes.end, total, from != 0 || bytes.end != total};
  attempt.streamAt = from;
  attempt.generation = source.backoff.Generation();
  attempt.lastByte = now;
  connection.hashBegin = kUnknownTotal;

  CURL* easy = connection.easy.get();
  std::string range;
  if (attempt.asked.ranged) {
    range = std::to_string(from) + "-" + (bytes.end == total ? "" : std::to_string(bytes.end - 1));
  }
  connection.headers.reset();
  const std::string ifRange = IfRangeValue(source.etag, source.lastModified);
  // Bytes of one version of the file only: if it was replaced, the server
  // answers with the whole new file instead of a range of it.
  if (attempt.asked.ranged && !ifRange.empty()) {
    connection.headers.reset(curl_slist_append(nullptr, ("If-Range: " + ifRange).c_str()));
    if (!connection.headers) return false;
  }
  if (curl_easy_setopt(easy, CURLOPT_URL, source.url.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection.headers.get()) != CURLE_OK ||
      curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
    return false;
  }
  connection.busy = true;
  ++requests_;
  sources_->Started(sourceIndex, now);
  return true;
}

void PieceTransfer::CollectFinished(Clock::time_point now) {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Connection* connection = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
    if (connection == nullptr || !connection->busy) continue;
    const Attempt& attempt = connection->attempt;
    const bool data = attempt.verdict == AnswerVerdict::kData;
    const bool answerOver = message->data.result == CURLE_OK && data;
    // An answer that ends short of its piece is a failure too, or a server
    // that sends a little and closes would be asked again at once.
    const bool endedWell = (answerOver && plan_.Done(connection->piece)) || attempt.pieceEnded;
    const bool unknownLengthEnded = answerOver && record_.total == kUnknownTotal;
    Finish(*connection);
    if (attempt.cancelled || end_) continue;
    if (unknownLengthEnded) {
      // Such an answer ends where the server says the file does.
      EndWith(TransferEnd::kAnswerEnded);
    } else if (endedWell) {
      (*sources_)[connection->source].backoff.EndedWell();
    } else {
      if (attempt.verdict == AnswerVerdict::kBusy) sources_->Busy(connection->source);
      Failed(*connection, now);
    }
  }
}

void PieceTransfer::DropSilent(Clock::time_point now) {
  const auto silence = std::chrono::milliseconds(in_.retry.silenceMs);
  for (auto& connection : connections_) {
    if (!connection->busy) continue;
    // Ended by the transfer itself: it need not wait for its next bytes to go.
    if (connection->attempt.cancelled) {
      Finish(*connection);
    } else if (now - connection->attempt.lastByte >= silence) {
      Finish(*connection);
      Failed(*connection, now);
    }
  }
}

void PieceTransfer::Finish(Connection& connection) {
  if (connection.attempt.cancelled) connection.buffered = 0;
  Flush(connection);
  curl_multi_remove_handle(multi_.get(), connection.easy.get());
  connection.busy = false;
  sources_->Ended(connection.source, Clock::now());
  if (connection.piece >= 0) plan_.Drop(connection.piece);
  connection.piece = -1;
}

void PieceTransfer::Failed(const Connection& connection, Clock::time_point now) {
  const Attempt& attempt = connection.attempt;
  sources_->Failed(connection.source, attempt.generation, attempt.gotData, now);
  CancelSetAside();
}

void PieceTransfer::CancelSetAside() {
  if (!sources_->AnyUsable()) EndWith(TransferEnd::kGaveUp);
  // What a source set aside still sends would not be taken.
  for (auto& connection : connections_) {
    if (connection->busy && (*sources_)[connection->source].dropped) {
      connection->attempt.cancelled = true;
      connection->buffered = 0;
    }
  }
}

bool PieceTransfer::SetAside(Connection& connection, TransferEnd end) {
  if (sources_->size() == 1) {
    EndWith(end);
    return false;
  }
  sources_->Drop(connection.source);
  connection.attempt.cancelled = true;
  CancelSetAside();
  return false;
}

std::size_t PieceTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* target) {
  platform::ExpectWorkerThread(__func__);
  auto& connection = *static_cast<Connection*>(target);
  Attempt& attempt = connection.attempt;
  const std::size_t bytes = size * count;
  attempt.answer.Take(data, bytes);
  // An interim answer (1xx) is followed by the real one.
  if (!attempt.answer.complete || attempt.verdict || attempt.answer.status < 200) return bytes;
  return connection.owner->Judge(connection) ? bytes : 0;
}

std::size_t PieceTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* target) {
  platform::ExpectWorkerThread(__func__);
  auto& connection = *static_cast<Connection*>(target);
  return connection.owner->Receive(connection, data, size * count);
}

// Only classifies the answer: what it changes happens as its bytes arrive.
bool PieceTransfer::Judge(Connection& connection) {
  Attempt& attempt = connection.attempt;
  SourceTable::Source& source = (*sources_)[connection.source];
  attempt.verdict = JudgeAnswer(attempt.answer, attempt.asked, source.etag, source.lastModified);
  switch (*attempt.verdict) {
    case AnswerVerdict::kData:
      // Of several sources, each one's first answer names the version it
      // serves; a later one that names another is a source that changed.
      if (sources_->size() > 1 && source.etag.empty() && source.lastModified.empty()) {
        source.etag = attempt.answer.etag;
        source.lastModified = attempt.answer.lastModified;
      }
      return true;
    case AnswerVerdict::kWholeFile:
      // Of several sources, one that ignores ranges cannot share the file.
      if (sources_->size() > 1) return SetAside(connection, TransferEnd::kRefused);
      // Another connection brings the whole file already.
      if (wholeFileStream_) attempt.cancelled = true;
      return !attempt.cancelled;
    case AnswerVerdict::kChanged:
      return SetAside(connection, TransferEnd::kChanged);
    case AnswerVerdict::kRefused:
      return SetAside(connection, TransferEnd::kRefused);
    case AnswerVerdict::kBusy:
    case AnswerVerdict::kRetry:
      return false;
  }
  return false;
}

bool PieceTransfer::BecomeWholeFileStream(Connection& connection) {
  wholeFileStream_ = true;
  limit_ = 1;
  for (auto& other : connections_) {
    if (other.get() != &connection && other->busy) {
      other->attempt.cancelled = true;
      other->buffered = 0;
    }
  }
  // The record forgets the old bytes before the file does, so that a kill in
  // between leaves nothing recorded that is not there.
  plan_.Reset(record_.total, ByteRanges());
  SaveRecord();
  if (!platform::SetFileSize(in_.partFile, 0)) {
    EndWith(TransferEnd::kDiskError);
    return false;
  }
  int piece = -1;
  plan_.Take(kUnknownTotal, kMinSplitBytes, piece);
  connection.piece = piece;
  connection.buffered = 0;
  connection.attempt.verdict = AnswerVerdict::kData;
  connection.attempt.streamAt = 0;
  connection.hashBegin = kUnknownTotal;
  if (in_.hash != nullptr) in_.hash->Reset();
  received_ = 0;
  in_.progress->Begin(AsProgressSize(record_.total), 0);
  return true;
}

std::size_t PieceTransfer::Receive(Connection& connection, const char* data, std::size_t size) {
  Attempt& attempt = connection.attempt;
  if (end_ || attempt.cancelled || !attempt.verdict) return 0;
  if (*attempt.verdict == AnswerVerdict::kWholeFile) {
    if (wholeFileStream_) {
      attempt.cancelled = true;
      return 0;
    }
    if (!BecomeWholeFileStream(connection)) return 0;
  }
  if (*attempt.verdict != AnswerVerdict::kData) return 0;
  const Clock::time_point now = Clock::now();
  attempt.lastByte = now;
  const Piece& piece = plan_.piece(connection.piece);
  // A whole-file answer repeats what is written already.
  const std::size_t skipped =
      attempt.streamAt < piece.next ? static_cast<std::size_t>(std::min<std::uint64_t>(size, piece.next - attempt.streamAt)) : 0;
  attempt.streamAt += skipped;
  // Past the asked end (more than announced, or a piece whose back half went
  // to another connection) nothing is written, and the answer ends here.
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size - skipped, piece.end - piece.next));
  // A verified piece is kept apart from the next one, so that it is written
  // out whole before it is recorded.
  for (std::size_t done = 0; done < take;) {
    const char* bytes = data + skipped + done;
    const std::uint64_t at = piece.next;
    std::size_t chunk = take - done;
    if (verifying_) chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, PieceEnd(at) - at));
    if (!Keep(connection, at, bytes, chunk)) return 0;
    plan_.Arrived(connection.piece, chunk);
    attempt.streamAt += chunk;
    received_ += chunk;
    attempt.gotData = true;
    sources_->GotData(connection.source, chunk);
    if (verifying_ && !Verify(connection, at, bytes, chunk)) return 0;
    done += chunk;
  }
  if (skipped + take < size) {
    attempt.pieceEnded = true;
    return 0;
  }
  return size;
}

bool PieceTransfer::Keep(Connection& connection, std::uint64_t at, const char* bytes, std::size_t size) {
  if (connection.buffered + size > kFileBufferBytes && !Flush(connection)) return false;
  if (connection.buffered == 0 && size >= kFileBufferBytes) {
    if (!Store(at, bytes, size)) return false;
  } else {
    if (connection.buffered == 0) connection.bufferAt = at;
    std::memcpy(connection.buffer.get() + connection.buffered, bytes, size);
    connection.buffered += size;
  }
  return connection.buffered < kFileBufferBytes || Flush(connection);
}

std::uint64_t PieceTransfer::PieceEnd(std::uint64_t offset) const {
  return std::min(record_.total, (offset / in_.pieceLength + 1) * in_.pieceLength);
}

bool PieceTransfer::Verify(Connection& connection, std::uint64_t at, const char* bytes, std::size_t size) {
  const std::uint64_t index = at / in_.pieceLength;
  const std::uint64_t begin = index * in_.pieceLength;
  if (connection.hashBegin != begin) {
    // Pieces are handed out whole, so a piece's bytes begin at its start; any
    // other bytes could not be checked and are not kept.
    if (at != begin) return false;
    connection.pieceHash.Reset();
    connection.hashBegin = begin;
    connection.hashNext = begin;
  }
  if (at != connection.hashNext) return false;
  connection.pieceHash.Update(bytes, size);
  connection.hashNext += size;
  const std::uint64_t end = PieceEnd(begin);
  if (connection.hashNext < end) return true;
  connection.hashBegin = kUnknownTotal;
  if (connection.pieceHash.Hex() == in_.pieceSha256[static_cast<std::size_t>(index)]) {
    if (!Flush(connection)) return false;
    plan_.Written(begin, end);
    recordDirty_ = true;
    return true;
  }
  // What of it is on disk stays unrecorded and is written over when it comes again.
  connection.buffered = 0;
  ++badPieces_;
  badSourcesOfPiece_[index].insert(connection.source);
  sources_->BadPiece(connection.source);
  if (++failuresOfPiece_[index] >= kAttemptsPerBadPiece) EndWith(TransferEnd::kGaveUp);
  CancelSetAside();
  return false;
}

bool PieceTransfer::Flush(Connection& connection) {
  if (connection.buffered == 0) return true;
  const std::size_t bytes = connection.buffered;
  connection.buffered = 0;
  return Store(connection.bufferAt, connection.buffer.get(), bytes);
}

bool PieceTransfer::Store(std::uint64_t offset, const char* data, std::size_t size) {
  if (!platform::WriteAt(in_.partFile, offset, data, size)) {
    diskFull_ = platform::IsOutOfSpaceError(platform::LastFileError());
    EndWith(TransferEnd::kDiskError);
    return false;
  }
  // Verified bytes are recorded, and hashed by reading them back, once their
  // piece matched.
  if (!verifying_) {
    plan_.Written(offset, offset + size);
    if (in_.hash != nullptr) in_.hash->Wrote(offset, data, size);
  }
  recordDirty_ = true;
  return true;
}

void PieceTransfer::SaveRecord() {
  record_.written = plan_.written();
  // Bytes the record no longer holds (a start over) are no longer synced either.
  record_.synced = Overlap(record_.synced, record_.written);
  recordDirty_ = false;
  recordSavedAt_ = Clock::now();
  if (record_.total != kUnknownTotal) SavePieceRecord(in_.partPath, record_);
}

void PieceTransfer::Publish(Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - began_).count();
  const double speed = seconds > 0.05 ? static_cast<double>(received_) / seconds : 0.0;
  in_.progress->Update(static_cast<double>(received_), speed, sources_->Reconnecting(), sources_->InUse());
  ReleaseNeedless(now);
  if (verifying_ && now - syncedAt_ >= kSyncEvery) {
    SyncAndSaveRecord();
  } else if (recordDirty_ && now - recordSavedAt_ >= kRecordEvery) {
    SaveRecord();
  }
}

void PieceTransfer::TellWatcher() {
  const std::uint64_t covered = plan_.written().Covered();
  const std::uint64_t hashed = in_.hash != nullptr ? in_.hash->hashedTo() : record_.total;
  if (covered != toldCovered_ || hashed != toldHashed_) {
    in_.watcher->Verified(plan_.written(), hashed);
    toldCovered_ = covered;
    toldHashed_ = hashed;
  }
  std::uint64_t begin = 0, end = 0, horizon = kUnknownTotal;
  in_.watcher->Wanted(begin, end, horizon);
  plan_.SetFirst(begin, end);
  plan_.SetHorizon(horizon);
  if (in_.watcher->Stopped()) EndWith(TransferEnd::kReaderStopped);
}

bool PieceTransfer::HeldBack() const {
  return in_.watcher != nullptr && !plan_.Complete() && plan_.Unclaimed() > 0;
}

void PieceTransfer::ReleaseNeedless(Clock::time_point now) {
  if (in_.watcher == nullptr || now - releasedAt_ < kReleaseEvery) return;
  releasedAt_ = now;
  ByteRanges fresh = in_.watcher->Releasable();
  fresh.Remove(record_.released);
  if (fresh.Empty()) return;
  // A later run goes on hashing where this one is, for it cannot read again
  // what is given back.
  std::string state;
  if (in_.hash != nullptr) {
    state = in_.hash->SaveState();
    if (state.empty()) return;
  }
  for (const auto& [begin, end] : fresh.ranges()) record_.released.Add(begin, end);
  record_.hashState = state;
  // The record says the bytes are gone before they are, so that a kill in
  // between never leaves it holding bytes the file has lost.
  SaveRecord();
  for (const auto& [begin, end] : fresh.ranges()) platform::ReleaseFileRange(in_.partFile, begin, end - begin);
}

void PieceTransfer::SyncAndSaveRecord() {
  syncedAt_ = Clock::now();
  // Only what was written before the sync is known to be on disk after it.
  const ByteRanges written = plan_.written();
  if (platform::SyncFile(in_.partFile)) record_.synced = written;
  SaveRecord();
}

bool PieceTransfer::CheckUnsyncedPieces() {
  // Released pieces read as zeros: what was made of them is checked by the watcher.
  ByteRanges kept = Overlap(record_.written, record_.synced);
  const ByteRanges released = Overlap(record_.released, record_.written);
  for (const auto& [begin, end] : released.ranges()) kept.Add(begin, end);
  if (kept.Covered() == record_.written.Covered()) return true;
  std::vector<char> bytes;
  for (const auto& [begin, end] : record_.written.ranges()) {
    for (std::uint64_t at = begin; at < end; at += in_.pieceLength) {
      const std::uint64_t pieceEnd = PieceEnd(at);
      if (kept.Covers(at, pieceEnd)) continue;
      bytes.resize(static_cast<std::size_t>(pieceEnd - at));
      if (platform::ReadAt(in_.partFile, at, bytes.data(), bytes.size()) != bytes.size()) continue;
      Sha256 hash;
      hash.Update(bytes.data(), bytes.size());
      if (hash.Hex() == in_.pieceSha256[static_cast<std::size_t>(at / in_.pieceLength)]) kept.Add(at, pieceEnd);
    }
  }
  record_.written = kept;
  // What was read back is what the disk holds, once synced; the record says no more.
  if (!platform::SyncFile(in_.partFile)) return false;
  record_.synced = kept;
  SavePieceRecord(in_.partPath, record_);
  return true;
}
