// The transfer proper: the missing bytes of one file fetched into its partial
// file over one or more connections on one libcurl multi handle, each piece
// written at its offset and recorded once written, dropped connections made
// again, until the file is whole, a pause ends it or the link gives up. With
// piece hashes, the pieces may come from several addresses (source_table.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "download/backoff.h"
#include "download/curl_handles.h"
#include "download/piece_plan.h"
#include "download/piece_record.h"
#include "download/piece_watcher.h"
#include "download/prefix_hash.h"
#include "download/range_answer.h"
#include "download/sha256.h"
#include "download/source_table.h"
#include "download/transfer_counters.h"

struct PieceTransferInput {
  std::string url;
  std::string partPath;        // the partial file's path, beside which its record is kept
  std::FILE* partFile = nullptr;  // open for update (platform::OpenOwnFileForUpdate)
  // The validators and the bytes already written; a total of kUnknownTotal
  // (no length announced) fetches to the end of the answer and keeps no record.
  PieceRecord record;
  PrefixHash* hash = nullptr;  // null when the manifest names no hash
  // The SHA-256 of each piece of `pieceLength` bytes (the last one may be
  // shorter), lowercase, in file order: each piece is hashed as it arrives and
  // enters the record only when it matches. Empty, or not covering the
  // record's total: the bytes are taken as they come.
  std::uint64_t pieceLength = 0;
  std::vector<std::string> pieceSha256;
  // Further addresses of the same file (a Metalink's mirrors), used only when
  // the pieces are verified: the hashes, not the servers, say what the file is.
  std::vector<std::string> mirrors;
  int connections = 1;
  // With several addresses, the most connections to any one of them.
  int connectionsPerSource = 8;
  RetryTiming retry;
  TransferCounters* progress = nullptr;
  const std::atomic<bool>* abortRequested = nullptr;
  // Who reads the file as its verified pieces arrive, if anyone: what it
  // waits for comes first, and the bytes it is done with are given back.
  PieceWatcher* watcher = nullptr;
};

// Why a transfer ended; it ends once, for the first of these that happens.
enum class TransferEnd {
  kComplete,     // every byte is written (and hashed, when a hash is kept)
  kPaused,       // the user asked for it
  kGaveUp,       // attempts in a row brought nothing
  kRefused,      // the server answered with an error that never is the file
  kDiskError,    // the partial file could not be written or read back
  kAnswerEnded,  // an answer of unknown length ended: such a file never completes
  kChanged,      // the server's file is no longer the one the partial file holds
  kReaderStopped,  // the watcher's reader failed: fetching on is pointless
};

class PieceTransfer {
 public:
  explicit PieceTransfer(PieceTransferInput input);
  ~PieceTransfer();
  PieceTransfer(const PieceTransfer&) = delete;
  PieceTransfer& operator=(const PieceTransfer&) = delete;

  // Makes the multi handle and the first connection's easy handle, which the
  // caller holds the task's slots with (task_slots.h). False when libcurl
  // cannot make them. Download worker thread.
  bool Prepare();
  CURLM* multiHandle() const { return multi_.get(); }
  CURL* firstEasyHandle() const;

  // Download worker thread, after Prepare. The record on disk holds what was
  // written when it returns.
  TransferEnd Run();
  // What the partial file holds now, with the validators it belongs to.
  const PieceRecord& record() const { return record_; }
  // Requests made for the file, for tests that bound them.
  int requests() const { return requests_; }
  // Pieces whose bytes did not match their hash, each fetched again.
  int badPieces() const { return badPieces_; }
  // The disk error that ended it was a full disk.
  bool diskFull() const { return diskFull_; }
  // Bytes of the file taken from the servers, bad pieces included.
  std::uint64_t received() const { return received_; }
  // The addresses the file came from, with what each delivered; empty before Run.
  const std::vector<SourceTable::Source>* sources() const {
    return sources_ ? &sources_->all() : nullptr;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Attempt;
  struct Connection;

  // The first end wins: later causes are consequences of it.
  void EndWith(TransferEnd end) {
    if (!end_) end_ = end;
  }
  Connection* AddConnection();
  void StartRequests(Clock::time_point now);
  bool Start(Connection& connection, int piece, int source, Clock::time_point now);
  void CollectFinished(Clock::time_point now);
  // Ends the connections that were cancelled or have brought nothing for too long.
  void DropSilent(Clock::time_point now);
  // Takes a connection out of the multi handle, keeping what it wrote.
  void Finish(Connection& connection);
  void Failed(const Connection& connection, Clock::time_point now);
  // The connection's address cannot serve this file: of several, it is set
  // aside for the run and the attempt ends without counting as a failure;
  // a lone address ends the transfer with `end`.
  bool SetAside(Connection& connection, TransferEnd end);
  // Ends the transfer when no source is left, else the requests still under
  // way to sources set aside.
  void CancelSetAside();
  // Verified pieces recorded after the partial file was last synced may not
  // have reached the disk before a kill: they are read back and checked, and
  // those that do not match are fetched again.
  bool CheckUnsyncedPieces();
  void SyncAndSaveRecord();
  // Tells the watcher what is verified and takes from it what to fetch first
  // and how far to go.
  void TellWatcher();
  // The watcher is waiting for what the plan holds back: the transfer waits
  // with it rather than ending.
  bool HeldBack() const;
  // Gives back the space of the pieces the watcher no longer needs, once the
  // record says they are gone.
  void ReleaseNeedless(Clock::time_point now);
  std::uint64_t PieceBytes() const;
  int Busy() const;

  // The libcurl callbacks of a connection, on the download worker thread.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* connection);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* connection);
  bool Judge(Connection& connection);
  std::size_t Receive(Connection& connection, const char* data, std::size_t size);
  // Buffers or writes `size` bytes at `offset` of the connection's answer.
  bool Keep(Connection& connection, std::uint64_t offset, const char* data, std::size_t size);
  // Hashes bytes of a verified piece as they arrive; when the piece is whole,
  // writes it out and records it if it matches, and drops it if not. False
  // when the answer must end: a piece did not match or could not be written.
  bool Verify(Connection& connection, std::uint64_t offset, const char* data, std::size_t size);
  std::uint64_t PieceEnd(std::uint64_t offset) const;
  bool Flush(Connection& connection);
  bool Store(std::uint64_t offset, const char* data, std::size_t size);
  // The server ignores ranges: the whole file comes on `connection` alone,
  // from byte 0, and every other connection ends. Taken when the first byte of
  // such an answer arrives, so that an answer that brings none changes nothing.
  bool BecomeWholeFileStream(Connection& connection);
  void SaveRecord();
  void Publish(Clock::time_point now);

  PieceTransferInput in_;
  PieceRecord record_;
  PiecePlan plan_;
  std::optional<SourceTable> sources_;  // made by Run
  CurlMulti multi_;
  std::vector<std::unique_ptr<Connection>> connections_;
  int limit_ = 1;  // connections allowed at once now
  std::optional<TransferEnd> end_;
  // The server ignores ranges: from now on every request asks for the whole
  // file, and what is already written is skipped as it comes again.
  bool wholeFileStream_ = false;
  bool recordDirty_ = false;
  // Pieces are checked against in_.pieceSha256: only matching ones are written
  // into the plan and the record.
  bool verifying_ = false;
  int badPieces_ = 0;
  bool diskFull_ = false;
  std::map<std::uint64_t, int> failuresOfPiece_;  // by piece index
  std::map<std::uint64_t, std::set<int>> badSourcesOfPiece_;  // by piece index
  Clock::time_point began_{};
  Clock::time_point recordSavedAt_{};
  Clock::time_point syncedAt_{};
  Clock::time_point releasedAt_{};
  std::uint64_t toldCovered_ = kUnknownTotal;
  std::uint64_t toldHashed_ = kUnknownTotal;
  std::uint64_t received_ = 0;  // bytes of the file received by this transfer
  int requests_ = 0;
};
