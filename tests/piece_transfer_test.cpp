// The transfer on its own, against the local server and the ways real servers
// misbehave: every run ends with the file whole and the running hash equal to
// the hash of the bytes on disk, and a failing server is never flooded.
#include "download/piece_transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "download/backoff.h"
#include "download/prefix_hash.h"
#include "download/sha256.h"
#include "platform/files.h"
#include "tests/support/sandbox.h"
#include "tools/demo_server/demo_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr std::uint64_t kMiB = 1024 * 1024;

std::string VirtualContent(std::uint64_t begin, std::uint64_t end) {
  std::string bytes(end - begin, '\0');
  for (std::uint64_t i = begin; i < end; ++i) bytes[i - begin] = static_cast<char>(demo::VirtualByte(i));
  return bytes;
}

struct Outcome {
  TransferEnd end = TransferEnd::kGaveUp;
  std::string hashHex;
  std::uint64_t hashedTo = 0;
  int requests = 0;
  int badPieces = 0;
  ByteRanges recorded;  // what the transfer's record holds at its end
  double seconds = 0;
};

class PieceTransferTest : public ::testing::Test {
 protected:
  void Serve(std::uint64_t size) {
    size_ = size;
    demo::Options options;
    options.virtualSize = size;
    ASSERT_TRUE(server_.Start(options));
  }

  // One transfer as the worker runs it, from the partial file as it is now
  // and `written` as its record.
  Outcome Transfer(int connections, const ByteRanges& written, const RetryTiming& retry) {
    platform::FileHandle part = platform::OpenOwnFileForUpdate(PartPath());
    EXPECT_TRUE(part);
    PrefixHash hash;
    TransferCounters progress;
    std::atomic<bool> abort{false};
    PieceTransferInput input;
    input.url = server_.FileUrl();
    input.partPath = PartPath();
    input.partFile = part.get();
    input.record.total = size_;
    input.record.written = written;
    input.hash = &hash;
    input.connections = connections;
    input.retry = retry;
    input.progress = &progress;
    input.abortRequested = &abort;
    input.pieceLength = pieceLength_;
    input.pieceSha256 = pieceSha256_;
    PieceTransfer transfer(input);
    EXPECT_TRUE(transfer.Prepare());
    const auto began = Clock::now();
    Outcome outcome;
    outcome.end = transfer.Run();
    outcome.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    outcome.hashHex = hash.Hex();
    outcome.hashedTo = hash.hashedTo();
    outcome.requests = transfer.requests();
    outcome.badPieces = transfer.badPieces();
    outcome.recorded = transfer.record().written;
    return outcome;
  }

  // The hash that ran alongside the transfer is the hash of what is on disk,
  // and that is the file.
  void ExpectWholeAndHashed(const Outcome& outcome) {
    ASSERT_EQ(outcome.end, TransferEnd::kComplete);
    const std::string expected = VirtualContent(0, size_);
    const std::string onDisk = ReadFile(PartPath()).substr(0, size_);
    EXPECT_TRUE(onDisk == expected) << "the partial file differs from the served file";
    EXPECT_EQ(outcome.hashedTo, size_);
    EXPECT_EQ(outcome.hashHex, Sha256::HexOf(expected));
  }

  std::string PartPath() const { return sandbox_ / "client.zip.tmp"; }

  // The transfers that follow check pieces of `length` bytes of the served file.
  void HashPieces(std::uint64_t length) {
    pieceLength_ = length;
    pieceSha256_.clear();
    for (std::uint64_t begin = 0; begin < size_; begin += length) {
      pieceSha256_.push_back(Sha256::HexOf(VirtualContent(begin, std::min(size_, begin + length))));
    }
  }

  testing_support::Sandbox sandbox_;
  demo::Server server_;
  std::uint64_t size_ = 0;
  std::uint64_t pieceLength_ = 0;
  std::vector<std::string> pieceSha256_;
};

RetryTiming QuickRetries() {
  RetryTiming retry;
  retry.firstDelayMs = 100;
  retry.longestDelayMs = 400;
  return retry;
}

// A resumed partial file whose front is missing: every byte behind the gap is
// read back for the hash once the gap is filled, more than one turn of the
// loop reads, so the last catch-up must read the rest however far it is.
TEST_F(PieceTransferTest, HashesTheWholeFileWhenTheGapIsAtTheFront) {
  Serve(40 * kMiB);
  const std::string content = VirtualContent(0, size_);
  std::string partial = content;
  std::fill(partial.begin(), partial.begin() + kMiB, 'x');
  WriteFile(PartPath(), partial);
  ByteRanges written;
  written.Add(kMiB, size_);
  for (int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    ExpectWholeAndHashed(Transfer(connections, written, QuickRetries()));
    WriteFile(PartPath(), partial);
  }
}

// The ways servers in the field end answers early, refuse connections or
// ignore ranges. Each run ends whole with the right hash, and asks no more
// than the connections once plus one request per backoff delay.
struct ServerCase {
  const char* name;
  void (*misbehave)(demo::Faults&);
  int connections;
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.name; }

class MisbehavingServer : public PieceTransferTest, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(MisbehavingServer, EndsWholeWithTheRightHashAndFewRequests) {
  const ServerCase& c = GetParam();
  Serve(24 * kMiB);
  c.misbehave(server_.faults());
  const RetryTiming retry = QuickRetries();
  const Outcome outcome = Transfer(c.connections, ByteRanges(), retry);
  ExpectWholeAndHashed(outcome);
  const double spacedOut = outcome.seconds * 1000.0 / static_cast<double>(retry.firstDelayMs);
  EXPECT_LE(outcome.requests, 24 + c.connections + static_cast<int>(spacedOut))
      << "in " << outcome.seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MisbehavingServer,
    ::testing::Values(ServerCase{"no_ranges", [](demo::Faults& f) { f.ignoreRange = true; }, 16},
                      // The stream of the whole file is cut: it comes again, whole, on one
                      // connection, and what was written is skipped, not fetched in a loop.
                      ServerCase{"no_ranges_one_cut",
                                 [](demo::Faults& f) {
                                   f.ignoreRange = true;
                                   f.dropAfter = 2 * kMiB;
                                   f.droppedGets = 1;
                                 },
                                 16},
                      ServerCase{"no_ranges_one_cut_one_connection",
                                 [](demo::Faults& f) {
                                   f.ignoreRange = true;
                                   f.dropAfter = 2 * kMiB;
                                   f.droppedGets = 1;
                                 },
                                 1},
                      ServerCase{"busy_above_four", [](demo::Faults& f) { f.busyAbove = 4; }, 16},
                      ServerCase{"every_answer_cut", [](demo::Faults& f) { f.dropAfter = 3 * kMiB / 2; }, 16},
                      ServerCase{"first_answers_cut",
                                 [](demo::Faults& f) {
                                   f.dropAfter = 100 * 1024;
                                   f.droppedGets = 8;
                                 },
                                 4}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

// With piece hashes, each piece is checked as it arrives: a changed byte costs
// its piece alone, fetched again, and only matching pieces are recorded.
struct VerifiedCase {
  const char* name;
  void (*misbehave)(demo::Faults&);
  int connections;
  std::uint64_t pieceLength;
  int badPieces;
};

void PrintTo(const VerifiedCase& c, std::ostream* out) { *out << c.name; }

class VerifiedPieces : public PieceTransferTest, public ::testing::WithParamInterface<VerifiedCase> {};

TEST_P(VerifiedPieces, RefetchOnlyTheBadPiece) {
  const VerifiedCase& c = GetParam();
  Serve(24 * kMiB + 12345);
  HashPieces(c.pieceLength);
  c.misbehave(server_.faults());
  const RetryTiming retry = QuickRetries();
  const Outcome outcome = Transfer(c.connections, ByteRanges(), retry);
  ExpectWholeAndHashed(outcome);
  EXPECT_EQ(outcome.badPieces, c.badPieces);
  const double spacedOut = outcome.seconds * 1000.0 / static_cast<double>(retry.firstDelayMs);
  EXPECT_LE(outcome.requests, 25 + c.connections + static_cast<int>(spacedOut))
      << "in " << outcome.seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifiedPieces,
    ::testing::Values(
        VerifiedCase{"clean_one_connection", [](demo::Faults&) {}, 1, kMiB, 0},
        VerifiedCase{"clean_odd_length", [](demo::Faults&) {}, 8, 1000003, 0},
        VerifiedCase{"one_changed_byte", [](demo::Faults& f) { f.tamperedGets = 1; }, 8, kMiB, 1},
        VerifiedCase{"changed_twice_one_connection", [](demo::Faults& f) { f.tamperedGets = 2; }, 1,
                     3 * kMiB / 2, 2},
        VerifiedCase{"every_answer_cut", [](demo::Faults& f) { f.dropAfter = 3 * kMiB / 2; }, 8, kMiB, 0},
        VerifiedCase{"no_ranges_changed_byte",
                     [](demo::Faults& f) {
                       f.ignoreRange = true;
                       f.tamperedGets = 1;
                     },
                     1, kMiB, 1}),
    [](const ::testing::TestParamInfo<VerifiedCase>& info) { return std::string(info.param.name); });

// A source that keeps changing a piece ends the run, with none of that
// piece's bytes in the record.
TEST_F(PieceTransferTest, APieceThatNeverMatchesIsNeverRecorded) {
  Serve(8 * kMiB);
  HashPieces(kMiB);
  server_.faults().tamperedGets = 1000;
  const Outcome outcome = Transfer(4, ByteRanges(), QuickRetries());
  EXPECT_EQ(outcome.end, TransferEnd::kGaveUp);
  EXPECT_EQ(outcome.badPieces, 3);
  EXPECT_FALSE(outcome.recorded.Covers(4 * kMiB, 4 * kMiB + 1));
  const std::string content = VirtualContent(0, size_);
  const std::string onDisk = ReadFile(PartPath());
  for (const auto& [begin, end] : outcome.recorded.ranges()) {
    EXPECT_EQ(begin % kMiB, 0u);
    EXPECT_EQ(end % kMiB, 0u);
    EXPECT_TRUE(onDisk.compare(begin, end - begin, content, begin, end - begin) == 0) << begin;
  }
}

// A record that ends inside a piece keeps only the whole pieces before it:
// the piece begun is fetched again whole, whatever its first bytes hold.
TEST_F(PieceTransferTest, APieceBegunEarlierComesAgainWhole) {
  Serve(6 * kMiB);
  HashPieces(kMiB);
  std::string partial = VirtualContent(0, size_);
  std::fill(partial.begin() + static_cast<std::ptrdiff_t>(kMiB),
            partial.begin() + static_cast<std::ptrdiff_t>(3 * kMiB / 2), 'x');
  WriteFile(PartPath(), partial.substr(0, 3 * kMiB / 2));
  ByteRanges written;
  written.Add(0, 3 * kMiB / 2);
  const Outcome outcome = Transfer(2, written, QuickRetries());
  ExpectWholeAndHashed(outcome);
  EXPECT_EQ(outcome.badPieces, 0);
  // Nothing before the piece begun is asked for, and that piece from its start.
  std::uint64_t first = size_;
  for (const std::string& range : server_.RangeRequests()) {
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    first = std::min<std::uint64_t>(first, std::stoull(range.substr(6)));
  }
  EXPECT_EQ(first, kMiB);
}

// A server that fails every request is given up after the attempts in a row,
// and each connection's failure counts once per outage.
TEST_F(PieceTransferTest, GivesUpOnAFailingServerWithoutFloodingIt) {
  Serve(8 * kMiB);
  server_.faults().getStatus = 503;
  RetryTiming retry;
  retry.firstDelayMs = 10;
  retry.longestDelayMs = 40;
  retry.attemptsWithoutData = 5;
  const Outcome outcome = Transfer(8, ByteRanges(), retry);
  EXPECT_EQ(outcome.end, TransferEnd::kGaveUp);
  EXPECT_LE(outcome.requests, 8 + retry.attemptsWithoutData);
}

// The backoff alone, on a clock of its own.
TEST(BackoffTest, SpacesRequestsAfterFailuresUntilOneEndsWell) {
  RetryTiming timing;
  timing.firstDelayMs = 100;
  timing.longestDelayMs = 300;
  timing.attemptsWithoutData = 3;
  Backoff backoff(timing);
  const Clock::time_point t0{};
  const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  EXPECT_TRUE(backoff.MayStart(t0));

  // An outage ends every connection of its generation: one failure.
  const int generation = backoff.Generation();
  EXPECT_TRUE(backoff.Failed(generation, false, at(0)));
  EXPECT_TRUE(backoff.Failed(generation, false, at(0)));
  EXPECT_TRUE(backoff.Reconnecting());
  EXPECT_FALSE(backoff.MayStart(at(99)));
  EXPECT_TRUE(backoff.MayStart(at(100)));
  backoff.Started(at(100));
  EXPECT_FALSE(backoff.MayStart(at(150))) << "one request at a time while recovering";
  // The next failure doubles the delay, up to the longest.
  EXPECT_TRUE(backoff.Failed(backoff.Generation(), false, at(150)));
  EXPECT_FALSE(backoff.MayStart(at(349)));
  EXPECT_TRUE(backoff.MayStart(at(350)));
  EXPECT_FALSE(backoff.Failed(backoff.Generation(), false, at(350))) << "the third in a row gives up";

  // Bytes reset the count; an answer cut after some still spaces the next.
  Backoff afterData(timing);
  afterData.GotData();
  EXPECT_TRUE(afterData.Failed(afterData.Generation(), true, at(0)));
  EXPECT_FALSE(afterData.Reconnecting());
  EXPECT_FALSE(afterData.MayStart(at(50)));
  afterData.EndedWell();
  EXPECT_TRUE(afterData.MayStart(at(50)));
}

}  // namespace
