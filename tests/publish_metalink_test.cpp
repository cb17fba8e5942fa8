// orvane-publish with mirrors and piece hashes, and the downloader reading
// what it wrote: a changed byte on the way costs one piece, not the file.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/metalink.h"
#include "download/piece_record.h"
#include "download/sha256.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/task_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

using testing_support::Certs;
using testing_support::ReadFile;
using testing_support::WriteFile;

// A demo server on the local machine serves a random file, and DownloadTask fetches it under piece
// hashes and a whole-file hash. The first test takes the full path: the publishing tool writes the
// manifest and metalink, the task fetches and checks them, then downloads. The second fills in the
// task by hand, so that it can hold hashes that contradict each other. DownloadTask is one shared
// instance, so both tests reset it before setting it up, and both join the worker thread before
// looking at results.
constexpr std::size_t kFileSize = 1000000;
// Does not divide the file size: 15 full pieces cover 983040 bytes and a sixteenth holds the last
// 16960, so the short last piece is tested too.
constexpr std::uint64_t kPieceBytes = 65536;

TEST(PublishMetalink, MirrorsAndPieceHashesAreVouchedForAndABadPieceIsFetchedAlone) {
  testing_support::Sandbox box;
  const std::string content = testing_support::RandomBytes(kFileSize);
  WriteFile(box / "game.zip", content);
  demo::Options options;
  options.filePath = box / "game.zip";
  options.fileName = "client.pak";
  // These three files do not exist yet. The server has to start first because the publishing
  // command needs its file URL, and the files are served once the command has written them.
  options.manifestFile = box / "JWDownload.txt";
  options.manifestSignatureFile = box / "JWDownload.txt.p7s";
  options.metalinkFile = box / "JWDownload.meta4";
  demo::Server server;
  ASSERT_TRUE(server.Start(options));

  // The two mirrors stand on either side of the piece size to show that the options may be mixed.
  // The URL given with --url comes first in the document, and the mirrors follow in command-line
  // order.
  const std::string command = std::string(ORVANE_PUBLISH) + " --file '" + box / "game.zip" + "' --url " +
                              server.FileUrl() + " --name client.pak --signer '" + Certs().signer.cert +
                              "' --key '" + Certs().signer.key + "' --out '" + box.path().string() +
                              "' --mirror http://127.0.0.1:1/a/client.pak --piece-size " +
                              std::to_string(kPieceBytes) + " --mirror http://127.0.0.1:2/b/client.pak";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string document = ReadFile(box / "JWDownload.meta4");
  Metalink metalink;
  std::string reason;
  ASSERT_TRUE(ParseMetalink(document, metalink, reason)) << reason;
  EXPECT_EQ(metalink.fileName, "client.pak");
  EXPECT_EQ(metalink.size, kFileSize);
  EXPECT_EQ(metalink.sha256, Sha256::HexOf(content));
  EXPECT_EQ(metalink.pieceLength, kPieceBytes);
  // Rounds up: (1000000 + 65535) / 65536 is 16. A failure stops the test here, before back() is
  // called on a list that might be empty.
  ASSERT_EQ(metalink.pieceSha256.size(), (kFileSize + kPieceBytes - 1) / kPieceBytes);
  // The last hash covers the 16960 bytes from 983040 to the end, without padding.
  EXPECT_EQ(metalink.pieceSha256.back(), Sha256::HexOf(content.substr(kFileSize / kPieceBytes * kPieceBytes)));
  ASSERT_EQ(metalink.mirrors.size(), 3u);
  EXPECT_EQ(metalink.mirrors[0].url, server.FileUrl());
  EXPECT_EQ(metalink.mirrors[1].url, "http://127.0.0.1:1/a/client.pak");
  EXPECT_EQ(metalink.mirrors[2].url, "http://127.0.0.1:2/b/client.pak");
  const std::string manifest = ReadFile(box / "JWDownload.txt");
  // The line breaks around and between the two entries make this match whole, adjacent lines. The
  // hash is taken over the exact bytes of the document, so changing the metalink after publishing
  // would break the match.
  EXPECT_NE(manifest.find("\r\nmetalink=JWDownload.meta4\r\nmetalink-sha256=" + Sha256::HexOf(document) + "\r\n"),
            std::string::npos)
      << manifest;

  DownloadTask& task = testing_support::ResetTask();
  task.settings.manifestUrl = server.BaseUrl() + "/JWDownload.txt";
  task.settings.trustedCerts = platform::TrustedCerts::File(Certs().caCert);
  task.settings.manifestSignatureRequired = true;
  task.settings.traceManifestFetch = false;
  // With a single connection the requests come one after another, which is what lets the test
  // expect exactly two and know that the second is the repeat.
  task.settings.connections = 1;
  task.settings.retry.firstDelayMs = 10;
  task.settings.retry.longestDelayMs = 40;
  // Has to come before Run: this is what fills in task.metalink from the signed manifest and the
  // document it names.
  ASSERT_TRUE(task.FetchManifest());
  ASSERT_TRUE(task.metalink.has_value());
  EXPECT_EQ(task.metalink->pieceSha256.size(), metalink.pieceSha256.size());

  std::filesystem::create_directory(box / "install");
  task.installDir = box / "install";
  task.diskFree = 1e15;
  // The middle byte comes changed once: its piece alone is asked for again.
  server.faults().tamperedGets = 1;
  testing_support::MessageRecorder messages;
  std::thread worker([&] { task.Run(); });
  worker.join();
  EXPECT_EQ(testing_support::Callbacks().finished, 1);
  // A bad piece that is fetched again successfully is not reported to the user.
  EXPECT_TRUE(messages.messages().empty());
  // Compared inside EXPECT_TRUE so that a failure does not print a million bytes.
  EXPECT_TRUE(ReadFile(box / "install/client.pak") == content);
  const std::vector<std::string> ranges = server.RangeRequests();
  ASSERT_EQ(ranges.size(), 2u);
  // The changed byte is at 500000, and 500000 / 65536 is 7, so its piece starts at 458752.
  const std::uint64_t badPiece = kFileSize / 2 / kPieceBytes * kPieceBytes;
  // rfind with position 0 matches only at the start, so this checks where the repeated range
  // begins and leaves its end open.
  EXPECT_EQ(ranges[1].rfind("bytes=" + std::to_string(badPiece) + "-", 0), 0u) << ranges[1];
}

// A vouched-for document whose piece hashes contradict its file hash can
// never yield the file: pieces that match a file the hash is not of are
// caught by the whole-file hash at the end (fetched once more, then shown as
// a failed check), and pieces that are not of the served file end the run
// without a byte recorded. Either way nothing is installed.
struct ContradictionCase {
  const char* name;
  // When true, the pieces match what is served and the file hash is that of the other content.
  bool piecesOfServedFile;  // else the file hash is of the served file
  int mismatchMessages;
};

class PieceHashContradiction : public ::testing::TestWithParam<ContradictionCase> {};

TEST_P(PieceHashContradiction, NothingIsInstalled) {
  const ContradictionCase& c = GetParam();
  testing_support::Sandbox box;
  // Different seeds give two contents of the same length, so the size cannot reveal the mismatch
  // and only the hashes can.
  const std::string served = testing_support::RandomBytes(kFileSize, 3);
  const std::string other = testing_support::RandomBytes(kFileSize, 4);
  WriteFile(box / "game.zip", served);
  demo::Options options;
  options.filePath = box / "game.zip";
  options.fileName = "client.zip";
  demo::Server server;
  ASSERT_TRUE(server.Start(options));

  Metalink metalink;
  metalink.fileName = "client.zip";
  metalink.size = kFileSize;
  // The file hash and the piece hashes are taken from opposite contents, so whichever one matches
  // the served file, the other does not.
  metalink.sha256 = Sha256::HexOf(c.piecesOfServedFile ? other : served);
  metalink.pieceLength = kPieceBytes;
  const std::string& pieced = c.piecesOfServedFile ? served : other;
  for (std::size_t at = 0; at < kFileSize; at += kPieceBytes) {
    // substr stops at the end of the content, so the last hash covers just the remaining 16960
    // bytes.
    metalink.pieceSha256.push_back(Sha256::HexOf(pieced.substr(at, kPieceBytes)));
  }
  metalink.mirrors.push_back(MetalinkMirror{server.FileUrl(), 1});

  DownloadTask& task = testing_support::ResetTask();
  task.url = server.FileUrl();
  task.fileName = "client.zip";
  task.expectedSize = static_cast<double>(kFileSize);
  // The same hash as in the metalink, so the two places the task can take it from agree and the
  // contradiction stays between file and pieces.
  task.expectedSha256 = metalink.sha256;
  task.metalink = metalink;
  task.settings.connections = 4;
  task.settings.retry.firstDelayMs = 10;
  task.settings.retry.longestDelayMs = 40;
  std::filesystem::create_directory(box / "install");
  task.installDir = box / "install";
  task.diskFree = 1e15;
  testing_support::MessageRecorder messages;
  std::thread worker([&] { task.Run(); });
  worker.join();
  EXPECT_EQ(testing_support::Callbacks().finished, 0);
  EXPECT_FALSE(std::filesystem::exists(box / "install/client.zip"));
  EXPECT_EQ(static_cast<int>(messages.messages().size()), c.mismatchMessages);
  if (c.piecesOfServedFile) {
    // Both fetches of the file end whole, and nothing of it is kept.
    EXPECT_EQ(task.cost.received, 2 * kFileSize);
    // The partial file has to go as well, or a later run could resume from bytes that already
    // failed the check.
    EXPECT_FALSE(std::filesystem::exists(box / "install/client.zip.tmp"));
  } else {
    EXPECT_EQ(testing_support::Callbacks().stopped, 1);
    PieceRecord record;
    // Having no readable record is fine too; if there is one, it must not claim any byte as
    // written, because no piece passed its hash.
    if (LoadPieceRecord(box / "install/client.zip.tmp", record) == RecordRead::kRead) {
      EXPECT_TRUE(record.written.Empty());
    }
  }
}

// One message is expected when the whole-file check fails after the second fetch, and none when
// the pieces fail, where the run just stops.
INSTANTIATE_TEST_SUITE_P(Cases, PieceHashContradiction,
                         ::testing::Values(ContradictionCase{"pieces_of_the_served_file", true, 1},
                                           ContradictionCase{"file_hash_of_the_served_file", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
