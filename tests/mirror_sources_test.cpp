// The transfer over several real nginx servers on 127.0.0.1, each serving its
// own copy of the file: the pieces are spread over every address, each piece
// is checked against its hash, and a server that dies, changes bytes or
// serves another file is left behind while the others finish the file in the
// same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/piece_record.h"
#include "download/piece_transfer.h"
#include "download/prefix_hash.h"
#include "download/sha256.h"
#include "platform/files.h"
#include "tests/support/nginx_server.h"
#include "tests/support/sandbox.h"

namespace {

using testing_support::NginxServer;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kFileBytes = 24 * kMiB + 4321;
constexpr std::uint64_t kPieceBytes = 256 * 1024;
// Each connection is slowed so that a transfer lasts long enough for the
// test to stop a server or pause in the middle of it.
constexpr char kSlow[] = "limit_rate 4m;";

struct Outcome {
  TransferEnd end = TransferEnd::kGaveUp;
  int badPieces = 0;
  std::vector<SourceTable::Source> sources;
  ByteRanges recorded;
  int sourcesSeenAtOnce = 0;  // the most the progress figures ever named
};

class MirrorSources : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = testing_support::RandomBytes(kFileBytes, 7);
    for (std::uint64_t begin = 0; begin < kFileBytes; begin += kPieceBytes) {
      pieceSha256_.push_back(Sha256::HexOf(content_.substr(begin, kPieceBytes)));
    }
  }

  // An nginx serving `bytes` as client.zip; its address.
  NginxServer& Serve(const std::string& bytes, const std::string& directives = kSlow) {
    const std::string name = "server" + std::to_string(servers_.size());
    std::filesystem::create_directories(box_ / name + "/root");
    WriteFile(box_ / name + "/root/client.zip", bytes);
    auto server = std::make_unique<NginxServer>();
    EXPECT_TRUE(server->Start(box_ / name + "/root", box_ / name, directives));
    servers_.push_back(std::move(server));
    return *servers_.back();
  }

  // One transfer from `urls` (the first as the manifest's address) into the
  // partial file as it is, with `record` as its record. `during` is called
  // once with the bytes received so far whenever they change, until it
  // returns true; it may stop a server or ask for the pause.
  Outcome Transfer(const std::vector<std::string>& urls, const PieceRecord& record,
                   const std::function<bool(double, std::atomic<bool>&)>& during = nullptr) {
    platform::FileHandle part = platform::OpenOwnFileForUpdate(PartPath());
    EXPECT_TRUE(part);
    TransferCounters progress;
    std::atomic<bool> abort{false};
    PieceTransferInput input;
    input.url = urls.front();
    input.mirrors.assign(urls.begin() + 1, urls.end());
    input.partPath = PartPath();
    input.partFile = part.get();
    input.record = record;
    input.record.total = kFileBytes;
    input.pieceLength = kPieceBytes;
    input.pieceSha256 = pieceSha256_;
    input.connections = 6;
    input.connectionsPerSource = 2;
    input.retry.firstDelayMs = 50;
    input.retry.longestDelayMs = 200;
    input.retry.attemptsWithoutData = 6;
    input.progress = &progress;
    input.abortRequested = &abort;
    PieceTransfer transfer(input);
    EXPECT_TRUE(transfer.Prepare());
    Outcome outcome;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      outcome.end = transfer.Run();
      done = true;
    });
    bool watching = during != nullptr;
    double seen = -1;
    while (!done) {
      const TransferProgressValues figures = progress.Read();
      outcome.sourcesSeenAtOnce = std::max(outcome.sourcesSeenAtOnce, figures.sources);
      if (watching && figures.received != seen) {
        seen = figures.received;
        watching = !during(seen, abort);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    outcome.badPieces = transfer.badPieces();
    outcome.sources = *transfer.sources();
    outcome.recorded = transfer.record().written;
    return outcome;
  }

  void ExpectWhole(const Outcome& outcome) {
    ASSERT_EQ(outcome.end, TransferEnd::kComplete);
    EXPECT_TRUE(ReadFile(PartPath()).substr(0, kFileBytes) == content_) << "the partial file is not the file";
  }

  std::string PartPath() const { return box_ / "client.zip.tmp"; }

  // The file with byte `at` changed.
  std::string ChangedAt(std::uint64_t at) const {
    std::string bytes = content_;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    return bytes;
  }

  static std::uint64_t Delivered(const Outcome& outcome) {
    std::uint64_t bytes = 0;
    for (const auto& source : outcome.sources) bytes += source.bytes;
    return bytes;
  }

  testing_support::Sandbox box_;
  std::string content_;
  std::vector<std::string> pieceSha256_;
  std::vector<std::unique_ptr<NginxServer>> servers_;
};

// Three good servers share the file, each delivering part of it, and nothing
// is fetched twice.
TEST_F(MirrorSources, EveryServerDeliversAPartAndNothingComesTwice) {
  NginxServer& a = Serve(content_);
  NginxServer& b = Serve(content_);
  NginxServer& c = Serve(content_);
  const Outcome outcome = Transfer({a.Url("client.zip"), b.Url("client.zip"), c.Url("client.zip")}, PieceRecord());
  ExpectWhole(outcome);
  ASSERT_EQ(outcome.sources.size(), 3u);
  for (const auto& source : outcome.sources) {
    EXPECT_GT(source.bytes, 0u) << source.url;
    EXPECT_FALSE(source.dropped) << source.url;
  }
  EXPECT_EQ(Delivered(outcome), kFileBytes);
  EXPECT_EQ(outcome.sourcesSeenAtOnce, 3);
}

// A server stopped while it sends: its pieces go to the others and the file
// is whole in the same run.
TEST_F(MirrorSources, AServerStoppedMidwayIsLeftBehind) {
  NginxServer& a = Serve(content_);
  NginxServer& b = Serve(content_);
  const Outcome outcome =
      Transfer({a.Url("client.zip"), b.Url("client.zip")}, PieceRecord(), [&](double received, std::atomic<bool>&) {
        if (received < static_cast<double>(kFileBytes) / 3) return false;
        b.Stop();
        return true;
      });
  ExpectWhole(outcome);
  EXPECT_GT(outcome.sources[1].bytes, 0u) << "the stopped server delivered nothing before it stopped";
  EXPECT_LT(outcome.sources[1].bytes, kFileBytes);
  EXPECT_EQ(outcome.badPieces, 0);
}

// A changed byte costs its piece, which is asked of another server; the
// server that sent it keeps serving the pieces it has right.
TEST_F(MirrorSources, AChangedByteCostsOnePieceFetchedFromAnotherServer) {
  NginxServer& a = Serve(content_);
  // The second server's first request begins right behind the first one's
  // (a quarter of the file, rounded to pieces): its first piece is damaged.
  const std::uint64_t firstOfB = kFileBytes / 4 / kPieceBytes * kPieceBytes;
  NginxServer& b = Serve(ChangedAt(firstOfB + 1000));
  const Outcome outcome = Transfer({a.Url("client.zip"), b.Url("client.zip")}, PieceRecord());
  ExpectWhole(outcome);
  EXPECT_EQ(outcome.badPieces, 1);
  EXPECT_FALSE(outcome.sources[1].dropped);
  EXPECT_GT(outcome.sources[1].bytes, kPieceBytes);
  // The damaged piece came again from the first server, from its start.
  EXPECT_NE(a.RangesLog().find("bytes=" + std::to_string(firstOfB) + "-"), std::string::npos) << a.RangesLog();
  EXPECT_LE(Delivered(outcome), kFileBytes + kPieceBytes);
}

// Servers of another file of the same size, or of another size: the first is
// dropped after two bad pieces, the second at its first answer.
TEST_F(MirrorSources, ServersOfAnotherFileAreDropped) {
  NginxServer& a = Serve(content_);
  NginxServer& other = Serve(testing_support::RandomBytes(kFileBytes, 8));
  NginxServer& shorter = Serve(content_.substr(0, kFileBytes - 1));
  const Outcome outcome =
      Transfer({a.Url("client.zip"), other.Url("client.zip"), shorter.Url("client.zip")}, PieceRecord());
  ExpectWhole(outcome);
  EXPECT_TRUE(outcome.sources[1].dropped);
  EXPECT_EQ(outcome.sources[1].badPieces, 2);
  EXPECT_EQ(outcome.badPieces, 2);
  EXPECT_TRUE(outcome.sources[2].dropped);
  EXPECT_EQ(outcome.sources[2].bytes, 0u);
}

// The manifest's own address and all mirrors but one are dead, refuse or are
// busy: the one left brings the whole file.
TEST_F(MirrorSources, OneServerLeftBringsTheWholeFile) {
  NginxServer& good = Serve(content_);
  NginxServer& busy = Serve(content_, "return 503;");
  NginxServer& missing = Serve(content_, "return 404;");
  const Outcome outcome = Transfer({testing_support::DeadUrl("client.zip"), busy.Url("client.zip"),
                                    missing.Url("client.zip"), testing_support::DeadUrl("client.zip"),
                                    good.Url("client.zip")},
                                   PieceRecord());
  ExpectWhole(outcome);
  EXPECT_EQ(outcome.sources[4].bytes, kFileBytes);
  EXPECT_TRUE(outcome.sources[2].dropped) << "a 404 is never the file";
}

// A pause in the middle keeps the verified pieces from every server; the
// resumed run, with the servers in another order, fetches only the rest.
TEST_F(MirrorSources, PauseAndResumeAcrossServers) {
  NginxServer& a = Serve(content_);
  NginxServer& b = Serve(content_);
  NginxServer& c = Serve(content_);
  const Outcome paused = Transfer({a.Url("client.zip"), b.Url("client.zip"), c.Url("client.zip")}, PieceRecord(),
                                  [&](double received, std::atomic<bool>& abort) {
                                    if (received < static_cast<double>(kFileBytes) / 2) return false;
                                    abort = true;
                                    return true;
                                  });
  ASSERT_EQ(paused.end, TransferEnd::kPaused);
  PieceRecord record;
  ASSERT_EQ(LoadPieceRecord(PartPath(), record), RecordRead::kRead);
  EXPECT_EQ(record.written.Covered(), paused.recorded.Covered());
  EXPECT_GT(record.written.Covered(), 0u);
  EXPECT_LT(record.written.Covered(), kFileBytes);
  // A pause is a clean stop: what is recorded is on disk, and nothing is read back.
  EXPECT_EQ(record.synced.Covered(), record.written.Covered());

  const Outcome resumed = Transfer({c.Url("client.zip"), a.Url("client.zip"), b.Url("client.zip")}, record);
  ExpectWhole(resumed);
  EXPECT_EQ(Delivered(resumed), kFileBytes - record.written.Covered());
}

// After a kill, the pieces recorded since the last sync may be lost: those
// whose bytes are no longer right (zeros here) are fetched again, and only
// they; pieces recorded before the sync are trusted as they are.
TEST_F(MirrorSources, PiecesRecordedAfterTheLastSyncAreCheckedAfterAKill) {
  NginxServer& a = Serve(content_);
  NginxServer& b = Serve(content_);
  std::string partial = content_.substr(0, 12 * kMiB);
  const std::vector<std::uint64_t> zeroed = {5 * kMiB, 9 * kMiB + kPieceBytes, 12 * kMiB - kPieceBytes};
  for (const std::uint64_t at : zeroed) std::fill_n(partial.begin() + static_cast<std::ptrdiff_t>(at), kPieceBytes, '\0');
  WriteFile(PartPath(), partial);
  PieceRecord record;
  record.total = kFileBytes;
  record.written.Add(0, 12 * kMiB);
  record.synced.Add(0, 4 * kMiB);
  const Outcome outcome = Transfer({a.Url("client.zip"), b.Url("client.zip")}, record);
  ExpectWhole(outcome);
  EXPECT_EQ(Delivered(outcome), kFileBytes - 12 * kMiB + zeroed.size() * kPieceBytes);
  EXPECT_EQ(outcome.badPieces, 0);
}

}  // namespace
