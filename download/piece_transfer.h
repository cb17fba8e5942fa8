// The transfer proper: the missing bytes of one file fetched into its partial
// file over one or more connections on one libcurl multi handle, each piece
// written at its offset and recorded once written, dropped connections made
// again, until the file is whole, a pause ends it or the link gives up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "download/curl_handles.h"
#include "download/download_task.h"
#include "download/piece_plan.h"
#include "download/piece_record.h"
#include "download/prefix_hash.h"
#include "download/range_answer.h"
#include "download/transfer_counters.h"

struct PieceTransferInput {
  std::string url;
  std::string partPath;        // the partial file's path, beside which its record is kept
  std::FILE* partFile = nullptr;  // open for update (platform::OpenOwnFileForUpdate)
  // The validators and the bytes already written; a total of kUnknownTotal
  // (no length announced) fetches to the end of the answer and keeps no record.
  PieceRecord record;
  PrefixHash* hash = nullptr;  // null when the manifest names no hash
  int connections = 1;
  RetryTiming retry;
  TransferCounters* progress = nullptr;
  const std::atomic<bool>* abortRequested = nullptr;
};

enum class TransferEnd {
  kComplete,  // every byte is written (and hashed, when a hash is kept)
  kStopped,   // paused, given up, refused, or the end of an answer of unknown length
  kChanged,   // the server's file is no longer the one the partial file holds
};

class PieceTransfer {
 public:
  explicit PieceTransfer(PieceTransferInput input);
  ~PieceTransfer();
  PieceTransfer(const PieceTransfer&) = delete;
  PieceTransfer& operator=(const PieceTransfer&) = delete;

  // Download worker thread; marks g_easyHandle and g_multiHandle meanwhile.
  // The record on disk holds what was written when it returns.
  TransferEnd Run();
  // What the partial file holds now, with the validators it belongs to.
  const PieceRecord& record() const { return record_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection;

  bool StartRequests(Clock::time_point now);
  bool Start(Connection& connection, int piece, Clock::time_point now);
  void CollectFinished(Clock::time_point now);
  // Ends the connections that were cancelled or have brought nothing for too long.
  void DropSilent(Clock::time_point now);
  // Takes a connection out of the multi handle, keeping what it wrote.
  void Finish(Connection& connection);
  void CountFailure(const Connection& connection, Clock::time_point now);
  void ShrinkForBusyServer();
  std::uint64_t PieceBytes() const;
  int Busy() const;

  // The libcurl callbacks of a connection, on the download worker thread.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* connection);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* connection);
  bool Judge(Connection& connection);
  std::size_t Receive(Connection& connection, const char* data, std::size_t size);
  bool Flush(Connection& connection);
  bool Store(std::uint64_t offset, const char* data, std::size_t size);
  // A 200 to a range request: the whole file comes on `connection`, so the
  // partial file starts over and every other connection ends.
  void StartOverWith(Connection& connection);
  void SaveRecord();
  void Publish(Clock::time_point now);

  PieceTransferInput in_;
  PieceRecord record_;
  PiecePlan plan_;
  CurlMulti multi_;
  std::vector<std::unique_ptr<Connection>> connections_;
  int limit_ = 1;  // connections allowed at once now

  // Reconnection: failed attempts since the last byte arrived; only attempts
  // begun after the last counted failure count, so that the connections one
  // outage ends together count once.
  int failuresWithoutData_ = 0;
  int failureEpoch_ = 0;
  Clock::time_point retryAt_{};

  bool wholeFileStream_ = false;  // a 200 ignored the ranges: one connection from byte 0
  bool answerEnded_ = false;      // an answer of unknown length has ended
  bool failed_ = false;           // refused, disk error, or given up
  bool changed_ = false;
  bool recordDirty_ = false;
  Clock::time_point began_{};
  Clock::time_point recordSavedAt_{};
  std::uint64_t received_ = 0;  // bytes of the file received by this transfer
};
