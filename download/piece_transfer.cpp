#include "download/piece_transfer.h"

#include <algorithm>
#include <cstring>

#include "download/task_slots.h"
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
// Pause is seen within this, also while every connection waits to reconnect.
constexpr long kLongestWaitMs = 250;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

double AsProgressSize(std::uint64_t total) {
  return total == kUnknownTotal ? -1.0 : static_cast<double>(total);
}

}  // namespace

struct PieceTransfer::Connection {
  PieceTransfer* owner = nullptr;
  CurlEasy easy;
  std::unique_ptr<curl_slist, SlistFree> headers;
  std::unique_ptr<char[]> buffer{new char[kFileBufferBytes]};
  std::size_t buffered = 0;
  std::uint64_t bufferAt = 0;  // the file offset of buffer[0]
  int piece = -1;
  bool busy = false;  // in the multi handle
  // This attempt:
  AskedBytes asked;
  AnswerHeaders answer;
  AnswerVerdict verdict = AnswerVerdict::kRetry;
  bool judged = false;
  bool cancelled = false;   // ended by the transfer itself: no failure
  bool pieceEnded = false;  // its piece is whole; the rest of the answer is not wanted
  bool gotData = false;
  int epoch = 0;
  Clock::time_point lastByte{};
};

PieceTransfer::PieceTransfer(PieceTransferInput input) : in_(std::move(input)), record_(in_.record) {}

PieceTransfer::~PieceTransfer() {
  for (auto& connection : connections_) {
    if (connection->busy) curl_multi_remove_handle(multi_.get(), connection->easy.get());
  }
  connections_.clear();
  multi_.reset();
}

int PieceTransfer::Busy() const {
  return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                        [](const auto& connection) { return connection->busy; }));
}

std::uint64_t PieceTransfer::PieceBytes() const {
  if (limit_ <= 1) return kUnknownTotal;
  return std::clamp<std::uint64_t>(plan_.Unclaimed() / static_cast<std::uint64_t>(limit_), kMinPieceBytes,
                                   kMaxPieceBytes);
}

TransferEnd PieceTransfer::Run() {
  platform::ExpectWorkerThread(__func__);
  multi_.reset(curl_multi_init());
  if (!multi_) return TransferEnd::kStopped;
  // Over HTTP/2 the pieces would share one connection, and with it the
  // per-connection limit that several connections are there to get around.
  curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  g_multiHandle = multi_.get();

  const std::uint64_t total = record_.total;
  plan_.Reset(total, record_.written);
  limit_ = std::max(1, in_.connections);
  if (total == kUnknownTotal) {
    limit_ = 1;
  } else {
    const std::uint64_t missing = total - record_.written.Covered();
    limit_ = static_cast<int>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(limit_), std::max<std::uint64_t>(1, (missing + kMinPieceBytes - 1) / kMinPieceBytes)));
  }
  began_ = Clock::now();
  recordSavedAt_ = began_;
  // A partial file kept without a record gets one before its first new byte.
  SaveRecord();

  while (!in_.abortRequested->load() && !answerEnded_) {
    Clock::time_point now = Clock::now();
    if (!StartRequests(now) || failed_ || changed_ || plan_.Complete()) break;
    // Nothing in flight and no reconnection due: nothing is left to ask for.
    if (Busy() == 0 && failuresWithoutData_ == 0) break;
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    now = Clock::now();
    CollectFinished(now);
    DropSilent(now);
    if (in_.hash != nullptr && !in_.hash->CatchUp(in_.partFile, plan_.written(), kHashStepBytes)) failed_ = true;
    if (failed_ || changed_ || plan_.Complete()) break;
    Publish(now);
    long timeoutMs = kLongestWaitMs;
    if (Busy() == 0) {
      const auto untilRetry = std::chrono::duration_cast<std::chrono::milliseconds>(retryAt_ - now).count();
      timeoutMs = std::clamp<long>(static_cast<long>(untilRetry), 1, kLongestWaitMs);
    }
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(timeoutMs), nullptr);
  }

  for (auto& connection : connections_) {
    if (connection->busy) Finish(*connection);
  }
  const bool complete = !changed_ && plan_.Complete();
  if (complete && in_.hash != nullptr) in_.hash->CatchUp(in_.partFile, plan_.written(), kUnknownTotal);
  if (!changed_) SaveRecord();
  Publish(Clock::now());
  g_easyHandle = nullptr;
  g_multiHandle = nullptr;
  if (changed_) return TransferEnd::kChanged;
  return complete ? TransferEnd::kComplete : TransferEnd::kStopped;
}

bool PieceTransfer::StartRequests(Clock::time_point now) {
  while (Busy() < limit_) {
    if (failuresWithoutData_ > 0) {
      // While nothing arrives, one connection at a time tries again, after
      // the backoff; the others follow once it brings a byte.
      if (now < retryAt_) return true;
      for (const auto& connection : connections_) {
        if (connection->busy && !connection->gotData) return true;
      }
    }
    Connection* idle = nullptr;
    for (auto& connection : connections_) {
      if (!connection->busy) {
        idle = connection.get();
        break;
      }
    }
    if (idle == nullptr) {
      connections_.push_back(std::make_unique<Connection>());
      idle = connections_.back().get();
      idle->owner = this;
      idle->easy.reset(curl_easy_init());
      CURL* easy = idle->easy.get();
      if (easy == nullptr ||
          curl_easy_setopt(easy, CURLOPT_URL, in_.url.c_str()) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_HEADERDATA, idle) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_WRITEDATA, idle) != CURLE_OK ||
          curl_easy_setopt(easy, CURLOPT_PRIVATE, idle) != CURLE_OK) {
        connections_.pop_back();
        failed_ = connections_.empty();
        return !failed_;
      }
      if (g_easyHandle.load() == nullptr) g_easyHandle = easy;
    }
    int piece = -1;
    if (!plan_.Take(PieceBytes(), kMinSplitBytes, piece)) return true;
    if (!Start(*idle, piece, now)) {
      plan_.Drop(piece);
      failed_ = true;
      return false;
    }
  }
  return true;
}

bool PieceTransfer::Start(Connection& connection, int piece, Clock::time_point now) {
  const Piece& bytes = plan_.piece(piece);
  const std::uint64_t total = record_.total;
  connection.piece = piece;
  connection.asked = AskedBytes{bytes.begin, bytes.end, total, !(bytes.begin == 0 && bytes.end == total)};
  connection.answer = AnswerHeaders();
  connection.judged = false;
  connection.cancelled = false;
  connection.pieceEnded = false;
  connection.gotData = false;
  connection.buffered = 0;
  connection.epoch = failureEpoch_;
  connection.lastByte = now;

  CURL* easy = connection.easy.get();
  std::string range;
  if (connection.asked.ranged) {
    range = std::to_string(bytes.begin) + "-" + (bytes.end == total ? "" : std::to_string(bytes.end - 1));
  }
  connection.headers.reset();
  const std::string ifRange = IfRangeValue(record_.etag, record_.lastModified);
  // Bytes of one version of the file only: if it was replaced, the server
  // answers with the whole new file instead of a range of it.
  if (connection.asked.ranged && !ifRange.empty()) {
    connection.headers.reset(curl_slist_append(nullptr, ("If-Range: " + ifRange).c_str()));
    if (!connection.headers) return false;
  }
  if (curl_easy_setopt(easy, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection.headers.get()) != CURLE_OK ||
      curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
    return false;
  }
  connection.busy = true;
  return true;
}

void PieceTransfer::CollectFinished(Clock::time_point now) {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Connection* connection = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
    if (connection == nullptr || !connection->busy) continue;
    const bool data = connection->judged && (connection->verdict == AnswerVerdict::kData ||
                                            connection->verdict == AnswerVerdict::kWholeFile);
    const bool ended = (message->data.result == CURLE_OK && data) || connection->pieceEnded;
    Finish(*connection);
    if (connection->cancelled || failed_ || changed_) continue;
    if (ended) {
      // An answer without a length ends where the server says the file does.
      if (record_.total == kUnknownTotal) answerEnded_ = true;
      continue;
    }
    if (connection->judged && connection->verdict == AnswerVerdict::kBusy) ShrinkForBusyServer();
    CountFailure(*connection, now);
  }
}

void PieceTransfer::DropSilent(Clock::time_point now) {
  const auto silence = std::chrono::milliseconds(in_.retry.silenceMs);
  for (auto& connection : connections_) {
    if (!connection->busy) continue;
    // Ended by the transfer itself: it need not wait for its next bytes to go.
    if (connection->cancelled) {
      Finish(*connection);
    } else if (now - connection->lastByte >= silence) {
      Finish(*connection);
      CountFailure(*connection, now);
    }
  }
}

void PieceTransfer::Finish(Connection& connection) {
  if (connection.cancelled) connection.buffered = 0;
  Flush(connection);
  curl_multi_remove_handle(multi_.get(), connection.easy.get());
  connection.busy = false;
  if (connection.piece >= 0) plan_.Drop(connection.piece);
  connection.piece = -1;
}

void PieceTransfer::CountFailure(const Connection& connection, Clock::time_point now) {
  if (failuresWithoutData_ > 0 && connection.epoch != failureEpoch_) return;
  ++failureEpoch_;
  ++failuresWithoutData_;
  if (failuresWithoutData_ >= in_.retry.attemptsWithoutData) {
    failed_ = true;
    return;
  }
  long delayMs = in_.retry.firstDelayMs;
  for (int i = 1; i < failuresWithoutData_ && delayMs < in_.retry.longestDelayMs; ++i) delayMs *= 2;
  retryAt_ = now + std::chrono::milliseconds(std::min(delayMs, in_.retry.longestDelayMs));
}

void PieceTransfer::ShrinkForBusyServer() { limit_ = std::max(1, std::min(limit_ - 1, Busy())); }

std::size_t PieceTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* target) {
  platform::ExpectWorkerThread(__func__);
  auto& connection = *static_cast<Connection*>(target);
  const std::size_t bytes = size * count;
  connection.answer.Take(data, bytes);
  // An interim answer (1xx) is followed by the real one.
  if (!connection.answer.complete || connection.judged || connection.answer.status < 200) return bytes;
  return connection.owner->Judge(connection) ? bytes : 0;
}

std::size_t PieceTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* target) {
  platform::ExpectWorkerThread(__func__);
  auto& connection = *static_cast<Connection*>(target);
  return connection.owner->Receive(connection, data, size * count);
}

bool PieceTransfer::Judge(Connection& connection) {
  connection.judged = true;
  connection.verdict = JudgeAnswer(connection.answer, connection.asked, record_.etag, record_.lastModified);
  switch (connection.verdict) {
    case AnswerVerdict::kData:
      return true;
    case AnswerVerdict::kWholeFile:
      if (wholeFileStream_) {
        connection.cancelled = true;
        return false;
      }
      StartOverWith(connection);
      return true;
    case AnswerVerdict::kChanged:
      changed_ = true;
      return false;
    case AnswerVerdict::kRefused:
      failed_ = true;
      return false;
    case AnswerVerdict::kBusy:
    case AnswerVerdict::kRetry:
      return false;
  }
  return false;
}

void PieceTransfer::StartOverWith(Connection& connection) {
  wholeFileStream_ = true;
  limit_ = 1;
  for (auto& other : connections_) {
    if (other.get() != &connection && other->busy) {
      other->cancelled = true;
      other->buffered = 0;
    }
  }
  // The record forgets the old bytes before the file does, so that a kill in
  // between leaves nothing recorded that is not there.
  plan_.Reset(record_.total, ByteRanges());
  SaveRecord();
  if (!platform::SetFileSize(in_.partFile, 0)) failed_ = true;
  int piece = -1;
  plan_.Take(kUnknownTotal, kMinSplitBytes, piece);
  connection.piece = piece;
  connection.buffered = 0;
  if (in_.hash != nullptr) in_.hash->Reset();
  received_ = 0;
  in_.progress->Begin(AsProgressSize(record_.total), 0);
}

std::size_t PieceTransfer::Receive(Connection& connection, const char* data, std::size_t size) {
  if (connection.cancelled || failed_ || changed_ || !connection.judged ||
      (connection.verdict != AnswerVerdict::kData && connection.verdict != AnswerVerdict::kWholeFile)) {
    return 0;
  }
  const Piece& piece = plan_.piece(connection.piece);
  // Past the asked end (more than announced, or a piece whose back half went
  // to another connection) nothing is written, and the answer ends here.
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, piece.end - piece.next));
  if (take > 0) {
    if (connection.buffered + take > kFileBufferBytes && !Flush(connection)) return 0;
    const std::uint64_t at = piece.next;
    if (connection.buffered == 0 && take >= kFileBufferBytes) {
      if (!Store(at, data, take)) return 0;
    } else {
      if (connection.buffered == 0) connection.bufferAt = at;
      std::memcpy(connection.buffer.get() + connection.buffered, data, take);
      connection.buffered += take;
    }
    plan_.Arrived(connection.piece, take);
    received_ += take;
    connection.gotData = true;
    failuresWithoutData_ = 0;
    connection.lastByte = Clock::now();
    if (connection.buffered == kFileBufferBytes && !Flush(connection)) return 0;
  }
  if (take < size) {
    connection.pieceEnded = true;
    return 0;
  }
  return size;
}

bool PieceTransfer::Flush(Connection& connection) {
  if (connection.buffered == 0) return true;
  const std::size_t bytes = connection.buffered;
  connection.buffered = 0;
  return Store(connection.bufferAt, connection.buffer.get(), bytes);
}

bool PieceTransfer::Store(std::uint64_t offset, const char* data, std::size_t size) {
  if (!platform::WriteAt(in_.partFile, offset, data, size)) {
    failed_ = true;
    return false;
  }
  plan_.Written(offset, offset + size);
  if (in_.hash != nullptr) in_.hash->Wrote(offset, data, size);
  recordDirty_ = true;
  return true;
}

void PieceTransfer::SaveRecord() {
  record_.written = plan_.written();
  recordDirty_ = false;
  recordSavedAt_ = Clock::now();
  if (record_.total != kUnknownTotal) SavePieceRecord(in_.partPath, record_);
}

void PieceTransfer::Publish(Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - began_).count();
  const double speed = seconds > 0.05 ? static_cast<double>(received_) / seconds : 0.0;
  in_.progress->Update(static_cast<double>(received_), speed, failuresWithoutData_ > 0);
  if (recordDirty_ && now - recordSavedAt_ >= kRecordEvery) SaveRecord();
}
