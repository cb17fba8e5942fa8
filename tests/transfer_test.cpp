#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/piece_record.h"
#include "download/task_slots.h"
#include "tests/support/planted_file.h"
#include "tests/support/sandbox.h"
#include "tests/support/task_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Callbacks;
using testing_support::MessageRecorder;
using testing_support::PlantedFile;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr std::size_t kFileSize = 3 * 1024 * 1024 + 123;
// Slow enough that a transfer is watched many times while it runs.
constexpr std::uint64_t kPacedBytesPerSecond = 4 * 1024 * 1024;

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = testing_support::RandomBytes(kFileSize);
    WriteFile(sandbox_ / "served.bin", content_);
    fs::create_directory(sandbox_ / "install");
    StartServer(sandbox_ / "served.bin", 0);
  }

  void StartServer(const std::string& path, std::uint64_t virtualSize, std::uint64_t bytesPerSecond = 0) {
    demo::Options options;
    options.filePath = path;
    options.virtualSize = virtualSize;
    options.fileName = "client.zip";
    options.bytesPerSecond = bytesPerSecond;
    server_ = std::make_unique<demo::Server>();
    ASSERT_TRUE(server_->Start(options));
    DownloadTask& task = testing_support::ResetTask();
    task.url = server_->FileUrl();
    task.fileName = "client.zip";
    task.installDir = sandbox_ / "install";
    task.diskFree = 1e15;
    // Reconnections come quickly; a silent connection is still given the real time.
    task.settings.retry.firstDelayMs = 10;
    task.settings.retry.longestDelayMs = 40;
  }

  std::string FinalPath() const { return sandbox_ / "install/client.zip"; }
  std::string PartPath() const { return sandbox_ / "install/client.zip.tmp"; }
  std::string RecordPath() const { return PartPath() + ".pieces"; }
  DownloadTask& task() { return DownloadTask::Instance(); }

  // Runs the transfer on a thread of its own, as the download worker does.
  std::thread RunInBackground() {
    return std::thread([this] { task().Run(); });
  }

  void WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(condition());
  }

  testing_support::Sandbox sandbox_;
  std::string content_;
  std::unique_ptr<demo::Server> server_;
  MessageRecorder messages_;
};

// Every way the transfer can find the install directory, each ending with the
// whole file under its final name and one onFinished; and whatever the window
// reads meanwhile never shows more downloaded than the file.
struct CompletingCase {
  const char* name;
  long long partialBytes;  // -1: no partial file; past the size: garbage tail
  bool ignoreRange;
  bool finalFileExists;
  std::vector<std::string> ranges;  // Range headers the server should see over one connection
  bool paced = false;               // served slowly, so the figures are read mid-transfer
  int connections = 1;              // more than one: the ranges are the transfer's choice
};

void PrintTo(const CompletingCase& c, std::ostream* out) { *out << c.name; }

class CompletingTransfer : public TransferTest,
                           public ::testing::WithParamInterface<CompletingCase> {};

TEST_P(CompletingTransfer, EndsByteIdenticalUnderTheFinalName) {
  const CompletingCase& c = GetParam();
  if (c.partialBytes >= 0) {
    std::string partial = content_.substr(0, static_cast<std::size_t>(c.partialBytes));
    if (partial.size() < static_cast<std::size_t>(c.partialBytes)) {
      partial += std::string(static_cast<std::size_t>(c.partialBytes) - partial.size(), 'x');
    }
    WriteFile(PartPath(), partial);
  }
  if (c.finalFileExists) WriteFile(FinalPath(), "an older download");
  if (c.paced) {
    server_->Stop();
    StartServer(sandbox_ / "served.bin", 0, kPacedBytesPerSecond);
  }
  server_->faults().ignoreRange = c.ignoreRange;
  task().settings.connections = c.connections;

  std::atomic<bool> returned{false};
  bool result = false;
  std::thread worker([&] {
    result = task().Run();
    returned = true;
  });
  std::vector<TransferProgressValues> samples;
  while (!returned) {
    samples.push_back(task().progress.Read());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  worker.join();
  EXPECT_TRUE(result);
  int midTransfer = 0;
  for (const TransferProgressValues& seen : samples) {
    ASSERT_LE(seen.localSize + seen.received, seen.remoteSize)
        << "on disk " << seen.localSize << " + received " << seen.received;
    if (seen.received > 0 && seen.localSize + seen.received < seen.remoteSize) ++midTransfer;
  }
  if (c.paced) {
    EXPECT_GT(midTransfer, 0) << "the transfer was never seen under way";
  }

  EXPECT_EQ(Callbacks().started, 1);
  EXPECT_EQ(Callbacks().finished, 1);
  EXPECT_EQ(Callbacks().stopped, 0);
  EXPECT_FALSE(fs::exists(PartPath()));
  EXPECT_TRUE(ReadFile(FinalPath()) == content_) << "final file differs from the served one";
  if (c.connections == 1) {
    EXPECT_EQ(server_->RangeRequests(), c.ranges);
  }
  // A server that ignores ranges sends the whole file on the first answer;
  // no request follows it.
  if (c.ignoreRange) {
    EXPECT_LE(server_->RangeRequests().size(), 4u);
  }
  EXPECT_FALSE(fs::exists(RecordPath()));
  EXPECT_EQ(task().progress.Read().remoteSize, static_cast<double>(kFileSize));
  EXPECT_EQ(task().progress.Read().localSize, static_cast<double>(kFileSize));
  EXPECT_FALSE(task().running);
  EXPECT_EQ(g_easyHandle.load(), nullptr);
  EXPECT_EQ(g_multiHandle.load(), nullptr);
  EXPECT_EQ(g_partFile.load(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletingTransfer,
    ::testing::Values(
        CompletingCase{"fresh", -1, false, false, {""}},
        CompletingCase{"resume", 1000000, false, false, {"bytes=1000000-"}},
        // Nothing is missing: nothing is asked for.
        CompletingCase{"partial_already_complete", kFileSize, false, false, {}},
        CompletingCase{"final_file_replaced", -1, false, true, {""}},
        // The server answers 200 with the whole file: nothing of it may be
        // appended to the partial file; the download starts over with it.
        CompletingCase{"range_ignored", 1000000, true, false, {"bytes=1000000-"}, true},
        CompletingCase{"partial_larger_than_file", kFileSize + 100, false, false, {""}, true},
        CompletingCase{"many_connections_fresh", -1, false, false, {}, true, 16},
        CompletingCase{"many_connections_resume", 1000000, false, false, {}, true, 16},
        // Every connection gets the whole file; one of them fetches it alone.
        CompletingCase{"many_connections_range_ignored", 1000000, true, false, {}, true, 16},
        CompletingCase{"many_connections_partial_larger_than_file", kFileSize + 100, false, false, {}, false, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// A link that cuts or stalls every connection after some bytes: each is made
// again from where it stopped, and one run ends with the whole file.
struct BadLinkCase {
  const char* name;
  long long cutAfter;    // -1: no cuts
  long long stallAfter;  // -1: no stalls
  int connections;
};

void PrintTo(const BadLinkCase& c, std::ostream* out) { *out << c.name; }

class BadLink : public TransferTest, public ::testing::WithParamInterface<BadLinkCase> {};

TEST_P(BadLink, OneRunEndsWithTheWholeFile) {
  const BadLinkCase& c = GetParam();
  server_->faults().dropAfter = c.cutAfter;
  server_->faults().stallAfter = c.stallAfter;
  task().settings.connections = c.connections;
  task().settings.retry.silenceMs = 300;

  EXPECT_TRUE(task().Run());

  EXPECT_EQ(Callbacks().started, 1);
  EXPECT_EQ(Callbacks().finished, 1);
  EXPECT_EQ(Callbacks().stopped, 0);
  EXPECT_TRUE(ReadFile(FinalPath()) == content_) << "final file differs from the served one";
  // Each answer brought at most the bytes before the fault.
  EXPECT_GE(server_->RangeRequests().size(), kFileSize / static_cast<std::size_t>(std::max(c.cutAfter, c.stallAfter)));
  server_->faults().stallAfter = -1;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadLink,
                         ::testing::Values(BadLinkCase{"cut_one_connection", 700 * 1024, -1, 1},
                                           BadLinkCase{"cut_many_connections", 300 * 1024, -1, 16},
                                           BadLinkCase{"stall_one_connection", -1, 700 * 1024, 1},
                                           BadLinkCase{"stall_many_connections", -1, 300 * 1024, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten attempts in a row that bring nothing end the run; the partial file
// keeps what it had. The three connections the first attempt ends together
// count once, and the nine more come one at a time.
TEST_F(TransferTest, GivesUpAfterTenAttemptsWithoutAByte) {
  WriteFile(PartPath(), content_.substr(0, 1000));
  server_->faults().dropAfter = 0;
  EXPECT_TRUE(task().Run());
  EXPECT_EQ(Callbacks().stopped, 1);
  EXPECT_EQ(server_->RangeRequests().size(), 3u + 9u);
  EXPECT_EQ(ReadFile(PartPath()), content_.substr(0, 1000));
}

TEST_F(TransferTest, PauseEndsTheTransferAndKeepsThePartialFile) {
  task().settings.connections = 1;
  server_->faults().stallAfter = 512 * 1024;
  std::thread worker = RunInBackground();
  WaitUntil([this] { return task().progress.Read().received >= 512 * 1024; });
  EXPECT_TRUE(task().running);
  task().abortRequested = true;
  worker.join();

  EXPECT_EQ(Callbacks().started, 1);
  EXPECT_EQ(Callbacks().stopped, 1);
  EXPECT_FALSE(task().running);
  EXPECT_TRUE(task().abortRequested) << "stays set until the next transfer starts";
  EXPECT_EQ(task().progress.Read().localSize, 512.0 * 1024);
  EXPECT_EQ(ReadFile(PartPath()), content_.substr(0, 512 * 1024));

  server_->faults().stallAfter = -1;
  EXPECT_TRUE(task().Run());
  EXPECT_FALSE(task().abortRequested);
  EXPECT_TRUE(ReadFile(FinalPath()) == content_);
}

// Pause ends every connection at once; the partial file keeps what arrived,
// its record says which bytes those are, and the next run fetches the rest.
TEST_F(TransferTest, PauseEndsEveryConnectionAndKeepsTheRecordedPieces) {
  // Three pieces of a mebibyte, each stalled after a quarter, and the short
  // last one (a free connection may also take the back half of a piece).
  constexpr double kArrived = 3 * 256 * 1024 + kFileSize % (1024 * 1024);
  server_->faults().stallAfter = 256 * 1024;
  std::thread worker = RunInBackground();
  WaitUntil([this] { return task().progress.Read().received >= kArrived; });
  EXPECT_GE(server_->FileConnections(), 4u);
  task().abortRequested = true;
  worker.join();

  EXPECT_EQ(Callbacks().stopped, 1);
  EXPECT_FALSE(task().running);
  PieceRecord record;
  ASSERT_TRUE(ParsePieceRecord(ReadFile(RecordPath()), record));
  EXPECT_EQ(record.total, kFileSize);
  EXPECT_GE(static_cast<double>(record.written.Covered()), kArrived);
  EXPECT_EQ(task().progress.Read().localSize, static_cast<double>(record.written.Covered()));
  const std::string partial = ReadFile(PartPath());
  for (const auto& [begin, end] : record.written.ranges()) {
    EXPECT_TRUE(partial.compare(begin, end - begin, content_, begin, end - begin) == 0) << begin;
  }

  server_->faults().stallAfter = -1;
  const std::size_t before = server_->RangeRequests().size();
  EXPECT_TRUE(task().Run());
  EXPECT_TRUE(ReadFile(FinalPath()) == content_);
  EXPECT_FALSE(fs::exists(RecordPath()));
  // The resumed requests name the version the kept pieces belong to.
  const std::vector<demo::FileRequest> requests = server_->FileRequests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    EXPECT_NE(requests[i].range.find("bytes="), std::string::npos);
    EXPECT_EQ(requests[i].ifRange, requests[0].ifRange);
  }
  EXPECT_FALSE(requests[0].ifRange.empty());
}

// The file on the server is replaced while a partial file of the old one is
// kept: nothing old is spliced into the new file, whether the change is seen
// by the probe of the next run or by the answers of this one.
TEST_F(TransferTest, AFileReplacedOnTheServerEndsAsTheNewFile) {
  const std::string replaced = testing_support::RandomBytes(kFileSize + 4096, 9);
  WriteFile(sandbox_ / "new.bin", replaced);
  for (const bool duringTheRun : {false, true}) {
    testing_support::ResetTask();
    StartServer(sandbox_ / "served.bin", 0);
    task().settings.retry.silenceMs = 300;
    fs::remove(FinalPath());
    server_->faults().stallAfter = 256 * 1024;
    std::thread worker = RunInBackground();
    WaitUntil([this] { return task().progress.Read().received >= 3 * 256 * 1024; });
    if (duringTheRun) {
      // The stalled connections are made again with If-Range naming the old file.
      ASSERT_TRUE(server_->ReplaceFile(sandbox_ / "new.bin"));
    } else {
      task().abortRequested = true;
      worker.join();
      ASSERT_TRUE(server_->ReplaceFile(sandbox_ / "new.bin"));
      worker = RunInBackground();
    }
    worker.join();
    server_->faults().stallAfter = -1;

    EXPECT_EQ(Callbacks().finished, 1) << duringTheRun;
    EXPECT_TRUE(ReadFile(FinalPath()) == replaced) << duringTheRun;
    EXPECT_TRUE(messages_.messages().empty());
    // The new file comes over several connections again, not as one stream.
    const std::vector<demo::FileRequest> requests = server_->FileRequests();
    ASSERT_FALSE(requests.empty());
    const std::string oldVersion = requests.front().ifRange;
    std::set<int> newVersionConnections;
    for (const demo::FileRequest& request : requests) {
      if (!request.ifRange.empty() && request.ifRange != oldVersion) newVersionConnections.insert(request.remotePort);
    }
    EXPECT_GE(newVersionConnections.size(), 2u) << duringTheRun;
  }
}

// A server that answers 503 above two requests at once is fetched over no
// more connections than it takes.
TEST_F(TransferTest, ABusyServerIsFetchedOverFewerConnections) {
  server_->faults().busyAbove = 2;
  task().settings.connections = 16;
  EXPECT_TRUE(task().Run());
  EXPECT_EQ(Callbacks().finished, 1);
  EXPECT_TRUE(ReadFile(FinalPath()) == content_);
  EXPECT_LE(server_->MostConcurrentGets(), 2);
}

TEST_F(TransferTest, WithoutAnnouncedLengthTheFileNeverCompletes) {
  server_->faults().noLength = true;
  EXPECT_TRUE(task().Run());
  EXPECT_EQ(task().progress.Read().remoteSize, -1.0);
  EXPECT_EQ(Callbacks().stopped, 1);
  EXPECT_EQ(Callbacks().finished, 0);
  EXPECT_FALSE(fs::exists(FinalPath()));
  EXPECT_TRUE(ReadFile(PartPath()) == content_);
}

// An error answer is never file data: one that may pass (503) is tried
// again until the run gives up, one that will not (404) ends it at once.
TEST_F(TransferTest, ErrorAnswerToTheTransferWritesNothing) {
  for (const int status : {503, 404}) {
    testing_support::ResetTask();
    StartServer(sandbox_ / "served.bin", 0);
    WriteFile(PartPath(), content_.substr(0, 1000));
    server_->faults().getStatus = status;
    EXPECT_TRUE(task().Run());
    EXPECT_EQ(Callbacks().stopped, 1) << status;
    if (status == 503) {
      EXPECT_EQ(server_->RangeRequests().size(), 3u + 9u);
    } else {
      EXPECT_LE(server_->RangeRequests().size(), 3u);
    }
    EXPECT_EQ(ReadFile(PartPath()), content_.substr(0, 1000)) << status;
  }
}

// A failed probe shows the message and opens the official site; nothing starts.
struct ProbeFailureCase {
  const char* name;
  int headStatus;
  bool serverDown;
  const char* why;  // the reason line after the address
};

void PrintTo(const ProbeFailureCase& c, std::ostream* out) { *out << c.name; }

class ProbeFailure : public TransferTest, public ::testing::WithParamInterface<ProbeFailureCase> {};

TEST_P(ProbeFailure, ShowsTheMessageAndOpensTheSite) {
  const ProbeFailureCase& c = GetParam();
  const std::string opened = sandbox_ / "opened.txt";
  testing_support::WriteScript(sandbox_ / "open.sh", "printf '%s' \"$1\" > '" + opened + "'");
  task().settings.openCommand = sandbox_ / "open.sh";
  task().settings.siteUrl = "http://site.example.com/";
  server_->faults().headStatus = c.headStatus;
  if (c.serverDown) server_->Stop();

  EXPECT_FALSE(task().Run());

  EXPECT_EQ(messages_.messages(),
            std::vector<std::string>{"获取文件失败，请前往官网手动下载\n" + task().url + ": " + c.why});
  ASSERT_TRUE(testing_support::WaitForFile(opened));
  // The opener runs on its own: the file may exist before its text does.
  for (int i = 0; i < 500 && ReadFile(opened).empty(); ++i) usleep(10000);
  EXPECT_EQ(ReadFile(opened), "http://site.example.com/");
  EXPECT_EQ(Callbacks().started + Callbacks().stopped + Callbacks().finished, 0);
  EXPECT_FALSE(fs::exists(PartPath()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeFailure,
                         ::testing::Values(ProbeFailureCase{"not_found", 404, false, "the server answered HTTP 404"},
                                           ProbeFailureCase{"server_error", 500, false,
                                                            "the server answered HTTP 500"},
                                           ProbeFailureCase{"unreachable", 0, true, "Couldn't connect to server"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, StalledProbeGivesUpWithinTheStartupLimit) {
  task().settings.openCommand = "true";
  server_->faults().stallHead = true;
  task().startupLimits.requestTimeoutMs = 500;
  EXPECT_FALSE(task().Run());
  EXPECT_EQ(messages_.messages().size(), 1u);
  server_->faults().stallHead = false;
}

TEST_F(TransferTest, TooLittleFreeSpaceRefusesBeforeTheTransfer) {
  task().diskFree = kFileSize - 1;
  EXPECT_FALSE(task().Run());
  EXPECT_EQ(messages_.messages(), std::vector<std::string>{"磁盘容量不足"});
  EXPECT_EQ(Callbacks().started, 0);
  EXPECT_FALSE(fs::exists(PartPath()));
}

TEST_F(TransferTest, RefusesSilentlyWithoutAddressNameOrWhileBusy) {
  task().url.clear();
  EXPECT_FALSE(task().Run());
  task().url = server_->FileUrl();
  task().fileName.clear();
  EXPECT_FALSE(task().Run());
  task().fileName = "client.zip";
  g_partFile = stdout;
  EXPECT_FALSE(task().Run());
  g_partFile = nullptr;
  EXPECT_TRUE(messages_.messages().empty());
  EXPECT_EQ(Callbacks().started + Callbacks().stopped + Callbacks().finished, 0);
  EXPECT_TRUE(server_->RangeRequests().empty());
}

TEST_F(TransferTest, UnwritableInstallDirectoryStops) {
  task().installDir = sandbox_ / "missing-dir";
  EXPECT_TRUE(task().Run());
  EXPECT_EQ(Callbacks().started, 0);
  EXPECT_EQ(Callbacks().stopped, 1);
}

// Under the partial file's name, in an install directory others may write to,
// something that is not a file of the user's own: it is neither written nor
// followed, and the transfer ends as stopped before asking for the file.
struct PlantedPartialCase {
  const char* name;
  PlantedFile::Kind kind;
  std::size_t bytes = 0;  // what the planted file, or the one it leads to, holds
};

void PrintTo(const PlantedPartialCase& c, std::ostream* out) { *out << c.name; }

class PlantedPartialFile : public TransferTest, public ::testing::WithParamInterface<PlantedPartialCase> {};

TEST_P(PlantedPartialFile, IsNeitherWrittenNorFollowed) {
  const PlantedPartialCase& c = GetParam();
  const PlantedFile planted(c.kind, PartPath(), sandbox_ / "outside.bin",
                                             content_.substr(0, c.bytes));
  if (!planted.made()) GTEST_SKIP() << "only root can give a file to another user";

  EXPECT_TRUE(task().Run());

  EXPECT_EQ(Callbacks().started, 0);
  EXPECT_EQ(Callbacks().stopped, 1);
  EXPECT_EQ(Callbacks().finished, 0);
  EXPECT_TRUE(server_->RangeRequests().empty());
  EXPECT_TRUE(planted.Unchanged());
  EXPECT_FALSE(fs::exists(fs::symlink_status(FinalPath())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedPartialFile,
    ::testing::Values(PlantedPartialCase{"link_to_a_file_outside", PlantedFile::kLinkToFile, 1000},
                      // Its size is the file's: counted as a whole download,
                      // it would be renamed and handed on to be unpacked.
                      PlantedPartialCase{"link_to_a_whole_file_outside", PlantedFile::kLinkToFile, kFileSize},
                      // Written through, it would create the file it names.
                      PlantedPartialCase{"link_leading_nowhere", PlantedFile::kLinkToNothing},
                      PlantedPartialCase{"another_users_file", PlantedFile::kOtherUsersFile, 1000},
                      // Written into, it would hold the transfer once its buffer fills.
                      PlantedPartialCase{"fifo", PlantedFile::kFifo}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of 4 GiB and more: a sparse partial file past 4 GiB resumes from its
// real size and completes.
TEST_F(TransferTest, ResumesAnOffsetBeyondFourGibibytes) {
  const std::uint64_t size = (5ull << 30) + 3 * 1024 * 1024;
  const std::uint64_t offset = (5ull << 30) + 1024 * 1024;
  server_->Stop();
  StartServer("", size);
  task().settings.connections = 1;
  {
    std::ofstream partial(PartPath(), std::ios::binary);
  }
  fs::resize_file(PartPath(), offset);

  EXPECT_TRUE(task().Run());

  EXPECT_EQ(Callbacks().finished, 1);
  EXPECT_EQ(server_->RangeRequests(), std::vector<std::string>{"bytes=" + std::to_string(offset) + "-"});
  ASSERT_EQ(fs::file_size(FinalPath()), size);
  std::ifstream final(FinalPath(), std::ios::binary);
  final.seekg(static_cast<std::streamoff>(offset));
  std::string tail(static_cast<std::size_t>(size - offset), '\0');
  final.read(&tail[0], static_cast<std::streamsize>(tail.size()));
  for (std::size_t i = 0; i < tail.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(tail[i]), demo::VirtualByte(offset + i)) << "at " << offset + i;
  }
}

// The manifest's size and hash against what arrives: a file that does not
// match is fetched once more, and a second mismatch keeps nothing.
enum class Served { kIntact, kChangedOnce, kChangedTwice };
// A megabyte of the file, or of another file (a different version).
enum class Partial { kNone, kOfTheFile, kOfAnotherFile };

struct CheckCase {
  const char* name;
  bool withHash;
  long long sizeOffset;      // the manifest's size minus the real one
  Partial partial;        // what an earlier attempt left
  bool keptFinalDiffers;  // a whole-sized file of other bytes already at the final name
  Served served;
  bool completes;
  std::size_t gets;  // file requests the server sees over one connection
  int connections = 1;  // more: pieces arrive out of order, and their count is the transfer's choice
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class ManifestCheck : public TransferTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ManifestCheck, InstallsOnlyTheFileTheManifestDescribes) {
  const CheckCase& c = GetParam();
  if (c.withHash) {
    const std::string sum = sandbox_ / "sum";
    ASSERT_EQ(std::system(("sha256sum '" + sandbox_ / "served.bin" + "' > '" + sum + "'").c_str()), 0);
    // Either case is accepted.
    std::string digest = ReadFile(sum).substr(0, 64);
    for (char& d : digest) d = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
    ASSERT_TRUE(task().ParseManifest("[section]\r\nurl=" + task().url + "\r\nfile=client.zip\r\nsha256=" +
                                     digest + "\r\nsize=" +
                                     std::to_string(static_cast<long long>(kFileSize) + c.sizeOffset) + "\r\n"));
  } else if (c.sizeOffset != 0) {
    task().expectedSize = static_cast<double>(static_cast<long long>(kFileSize) + c.sizeOffset);
  }
  if (c.partial != Partial::kNone) {
    WriteFile(PartPath(), c.partial == Partial::kOfTheFile ? content_.substr(0, 1000000)
                                                           : testing_support::RandomBytes(1000000, 7));
  }
  if (c.keptFinalDiffers) {
    std::string kept = content_;
    kept[kept.size() / 3] ^= 1;
    WriteFile(FinalPath(), kept);
  }
  server_->faults().tamperedGets = c.served == Served::kIntact ? 0 : c.served == Served::kChangedOnce ? 1 : 2;
  task().settings.connections = c.connections;

  EXPECT_TRUE(task().Run());

  if (c.connections == 1) {
    EXPECT_EQ(server_->RangeRequests().size(), c.gets);
  }
  if (c.completes) {
    EXPECT_TRUE(ReadFile(FinalPath()) == content_) << "final file differs from the served one";
    EXPECT_TRUE(messages_.messages().empty());
    EXPECT_EQ(Callbacks().finished, 1);
  } else {
    EXPECT_EQ(messages_.messages(), std::vector<std::string>{"文件校验失败，请前往官网手动下载"});
    EXPECT_FALSE(fs::exists(FinalPath()));
    EXPECT_EQ(Callbacks().finished, 0);
    EXPECT_EQ(Callbacks().stopped, 1);
  }
  EXPECT_FALSE(fs::exists(PartPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestCheck,
    ::testing::Values(
        CheckCase{"hash_matches", true, 0, Partial::kNone, false, Served::kIntact, true, 1},
        CheckCase{"hash_matches_after_resume", true, 0, Partial::kOfTheFile, false, Served::kIntact, true, 1},
        CheckCase{"changed_once_then_fetched_again", true, 0, Partial::kNone, false, Served::kChangedOnce, true, 2},
        CheckCase{"changed_twice_keeps_nothing", true, 0, Partial::kNone, false, Served::kChangedTwice, false, 2},
        CheckCase{"partial_of_another_file", true, 0, Partial::kOfAnotherFile, false, Served::kIntact, true, 2},
        CheckCase{"kept_file_that_differs_is_fetched", true, 0, Partial::kNone, true, Served::kIntact, true, 1},
        CheckCase{"size_differs_from_the_server", false, 1, Partial::kNone, false, Served::kIntact, false, 0},
        CheckCase{"many_connections_hash_matches", true, 0, Partial::kNone, false, Served::kIntact, true, 0, 16},
        CheckCase{"many_connections_after_resume", true, 0, Partial::kOfTheFile, false, Served::kIntact, true, 0, 16},
        CheckCase{"many_connections_changed_once", true, 0, Partial::kNone, false, Served::kChangedOnce, true, 0, 16},
        CheckCase{"many_connections_partial_of_another_file", true, 0, Partial::kOfAnotherFile, false,
                  Served::kIntact, true, 0, 16}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
