// An archive installed while its verified pieces arrive, with the transfer
// played by the test: pieces are copied from the real archive into the
// partial file in the order the install asks for them, and what it gives
// back is released. The archives come from the writers Debian ships.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "download/byte_ranges.h"
#include "install/extract_display.h"
#include "install/stream_install.h"
#include "install/unzip_archive.h"
#include "install/zip_directory.h"
#include "platform/random_access_file.h"
#include "platform/files.h"
#include "tests/support/sandbox.h"
#include "tests/support/zip_writers.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FindProgram;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

constexpr std::uint64_t kPiece = 16 * 1024;
constexpr std::uint64_t kWindow = 4 * kPiece;

// The transfer's side, played from the whole archive.
class PlayedTransfer {
 public:
  PlayedTransfer(const std::string& archive, const std::string& partPath)
      : bytes_(ReadFile(archive)), partPath_(partPath) {
    if (!fs::exists(partPath_)) WriteFile(partPath_, std::string());
  }

  std::uint64_t total() const { return bytes_.size(); }

  // Fetches pieces as the install asks until `stopAfter` more bytes are in
  // (or the file is whole), releasing what it gives back. Records the most
  // verified bytes the partial file held at once beyond what the install
  // still waits for.
  void Run(StreamInstall& install, std::uint64_t stopAfter) {
    const std::uint64_t until = std::min<std::uint64_t>(total(), written_.Covered() + stopAfter);
    while (written_.Covered() < until) {
      std::uint64_t begin = 0, end = 0, horizon = 0;
      install.Wanted(begin, end, horizon);
      std::uint64_t piece = 0;
      if (!NextPiece(begin, end, horizon, piece)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const std::uint64_t to = std::min(total(), piece + kPiece);
      WriteAt(piece, bytes_.substr(piece, to - piece));
      written_.Add(piece, to);
      install.Verified(written_, written_.PrefixEnd());
      ByteRanges fresh = install.Releasable();
      fresh.Remove(released_);
      for (const auto& [from, until] : fresh.ranges()) {
        EXPECT_TRUE(written_.Covers(from, until));
        released_.Add(from, until);
        // Given back, the bytes read as zeros.
        WriteAt(from, std::string(until - from, '\0'));
      }
      ByteRanges held = written_;
      held.Remove(released_);
      mostHeld_ = std::max(mostHeld_, held.Covered());
    }
  }

  ByteRanges written_;
  ByteRanges released_;
  std::uint64_t mostHeld_ = 0;

 private:
  // In place, as the transfer writes: the install reads the file meanwhile.
  void WriteAt(std::uint64_t offset, const std::string& bytes) const {
    std::fstream file(partPath_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  bool NextPiece(std::uint64_t begin, std::uint64_t end, std::uint64_t horizon, std::uint64_t& piece) const {
    std::uint64_t gapBegin = 0, gapEnd = 0;
    if (begin < end && written_.FirstGap(begin / kPiece * kPiece, std::min(end, total()), gapBegin, gapEnd)) {
      piece = gapBegin;
      return true;
    }
    if (written_.FirstGap(0, std::min(horizon, total()), gapBegin, gapEnd)) {
      piece = gapBegin;
      return true;
    }
    return false;
  }

  const std::string bytes_;
  const std::string partPath_;
};

StreamInstallInput InputFor(const std::string& partPath, std::uint64_t total) {
  StreamInstallInput in;
  in.archivePath = partPath;
  in.total = total;
  in.pieceLength = kPiece;
  in.hashed = true;
  in.window = kWindow;
  in.freeSpace = [] { return 1e15; };
  return in;
}

// Plays the transfer to the file's end and waits for the install; what the
// pass printed goes into `printed`.
StreamInstall::Outcome PlayToTheEnd(PlayedTransfer& transfer, StreamInstall& install, std::string& printed) {
  ::testing::internal::CaptureStdout();
  transfer.Run(install, transfer.total());
  install.TransferEnded(true);
  ExtractFailure failure;
  const StreamInstall::Outcome outcome = install.Finish(failure);
  printed = ::testing::internal::GetCapturedStdout();
  return outcome;
}

struct Unpacked {
  std::string writer;
  std::string game;
  std::string reference;
  std::string archive;
};

// An archive of the usual game-like tree by `writer`, and bsdtar's unpacking of it.
bool MakeArchive(const Sandbox& sandbox, const std::string& writer, Unpacked& made) {
  made.writer = writer;
  made.game = sandbox / "game";
  made.reference = sandbox / "reference";
  made.archive = sandbox / "client.zip";
  const std::string scratch = sandbox / "scratch";
  for (const std::string& directory : {made.game, made.reference, scratch}) fs::create_directory(directory);
  testing_support::MakeSourceTree(sandbox / "source");
  // Many more pieces than the install reads at once.
  fs::create_directories(sandbox / "source/packs");
  for (int i = 0; i < 48; ++i) {
    WriteFile(sandbox / ("source/packs/pack" + std::to_string(i) + ".bin"),
              testing_support::RandomBytes(48 * 1024, static_cast<unsigned>(i + 7)));
  }
  std::string log;
  return testing_support::WriteWithArchiver(writer, sandbox / "source", made.archive, scratch, log) &&
         testing_support::RunProgram({"bsdtar", "-x", "-f", made.archive, "-C", made.reference}, scratch,
                                     scratch, log);
}

void ExpectSameFiles(const Unpacked& made) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(made.reference)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(made.reference).string();
    EXPECT_EQ(ReadFile(made.game + "/" + relative), ReadFile(entry.path().string())) << relative;
    ++files;
  }
  EXPECT_GT(files, 3u);
}

class InstallWhileArriving : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (FindProgram("bsdtar").empty()) GTEST_SKIP() << "bsdtar is missing (scripts/test installs it)";
    const std::string program = testing_support::ProgramOfWriter(GetParam());
    if (!program.empty() && FindProgram(program).empty()) GTEST_SKIP() << program << " is missing";
    g_extractProgress = nullptr;
    ASSERT_TRUE(MakeArchive(sandbox_, GetParam(), made_));
    partPath_ = made_.game + "/client.zip.tmp";
  }

  Sandbox sandbox_;
  Unpacked made_;
  std::string partPath_;
};

TEST_P(InstallWhileArriving, InstallsFromVerifiedPiecesWithinItsWindow) {
  PlayedTransfer transfer(made_.archive, partPath_);
  StreamInstall install(InputFor(partPath_, transfer.total()));
  EXPECT_TRUE(install.Begin(PieceRecord()).Empty());
  std::string printed;
  ASSERT_EQ(PlayToTheEnd(transfer, install, printed), StreamInstall::Outcome::kInstalled) << printed.substr(0, 2000);
  ExpectSameFiles(made_);
  // Everything before the directory went back once installed and hashed.
  EXPECT_GT(transfer.released_.Covered(), transfer.total() / 2);
  // The partial file never held most of the archive at once.
  EXPECT_LT(transfer.mostHeld_, transfer.total() / 2);
}

TEST_P(InstallWhileArriving, GoesOnAfterAStopAndRefetchesOnlyWhatALostFileNeeds) {
  PieceRecord record;
  std::uint64_t total = 0;
  {
    PlayedTransfer transfer(made_.archive, partPath_);
    total = transfer.total();
    StreamInstall install(InputFor(partPath_, total));
    install.Begin(PieceRecord());
    ::testing::internal::CaptureStdout();
    // Stopped once a good part is installed and given back.
    while (transfer.released_.Covered() < total / 4) transfer.Run(install, kPiece);
    install.TransferEnded(false);
    ExtractFailure failure;
    EXPECT_EQ(install.Finish(failure), StreamInstall::Outcome::kStopped);
    ::testing::internal::GetCapturedStdout();
    record.total = total;
    record.written = transfer.written_;
    record.released = transfer.released_;
  }
  ASSERT_FALSE(record.released.Empty());
  // A file the first run wrote whole is lost meanwhile: its pieces come again.
  platform::RandomAccessFile file;
  ZipDirectory directory;
  ASSERT_TRUE(file.Open(made_.archive) && ReadZipDirectory(file, directory));
  std::string lost;
  for (const ZipEntry& entry : directory.entries) {
    if (entry.rawName.find("packs/pack") != std::string::npos &&
        record.released.Covers(entry.localHeader, entry.dataOffset + entry.compressedSize)) {
      lost = made_.game + "/" + entry.rawName;
      break;
    }
  }
  ASSERT_FALSE(lost.empty());
  ASSERT_TRUE(fs::remove(lost));

  PlayedTransfer transfer(made_.archive, partPath_);
  StreamInstall install(InputFor(partPath_, total));
  const ByteRanges again = install.Begin(record);
  EXPECT_FALSE(again.Empty());
  EXPECT_LT(again.Covered(), record.released.Covered());
  transfer.written_ = record.written;
  transfer.written_.Remove(again);
  transfer.released_ = record.released;
  transfer.released_.Remove(again);
  std::string printed;
  ASSERT_EQ(PlayToTheEnd(transfer, install, printed), StreamInstall::Outcome::kInstalled) << printed.substr(0, 2000);
  ExpectSameFiles(made_);
}

INSTANTIATE_TEST_SUITE_P(Writers, InstallWhileArriving, ::testing::Values("zip", "7z", "bsdtar", "python"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name == "7z" ? std::string("SevenZip") : name;
                         });

TEST(InstallWhileArrivingTest, FallsBackWhenTheDirectoryCannotBeRead) {
  Sandbox sandbox;
  const std::string archive = sandbox / "client.zip";
  // No end record at all: nothing says where the entries are.
  WriteFile(archive, testing_support::RandomBytes(200 * 1024));
  const std::string partPath = sandbox / "client.zip.tmp";
  PlayedTransfer transfer(archive, partPath);
  StreamInstall install(InputFor(partPath, transfer.total()));
  install.Begin(PieceRecord());
  std::string printed;
  EXPECT_EQ(PlayToTheEnd(transfer, install, printed), StreamInstall::Outcome::kFellBack);
  EXPECT_TRUE(transfer.released_.Empty());
}

// The whole file's hash, known only at the end, says it is not the
// publisher's: every file installed from it goes again.
TEST(InstallWhileArrivingTest, RemovesWhatItInstalledWhenTheFileTurnsOutWrong) {
  Sandbox sandbox;
  Unpacked made;
  if (FindProgram("bsdtar").empty() || FindProgram("python3").empty()) GTEST_SKIP() << "python3 or bsdtar is missing";
  ASSERT_TRUE(MakeArchive(sandbox, "python", made));
  const std::string partPath = made.game + "/client.zip.tmp";
  PlayedTransfer transfer(made.archive, partPath);
  StreamInstall install(InputFor(partPath, transfer.total()));
  install.Begin(PieceRecord());
  std::string printed;
  ASSERT_EQ(PlayToTheEnd(transfer, install, printed), StreamInstall::Outcome::kInstalled);
  install.RemoveInstalled();
  for (const auto& entry : fs::recursive_directory_iterator(made.game)) {
    EXPECT_TRUE(!entry.is_regular_file() || entry.path() == partPath) << entry.path();
  }
}

TEST(InstallWhileArrivingTest, RefusesAGameTheDiskCannotHold) {
  Sandbox sandbox;
  Unpacked made;
  if (FindProgram("bsdtar").empty() || FindProgram("zip").empty()) GTEST_SKIP() << "zip or bsdtar is missing";
  ASSERT_TRUE(MakeArchive(sandbox, "zip", made));
  const std::string partPath = made.game + "/client.zip.tmp";
  PlayedTransfer transfer(made.archive, partPath);
  StreamInstallInput in = InputFor(partPath, transfer.total());
  in.freeSpace = [] { return 1024.0 * 1024.0; };
  StreamInstall install(in);
  install.Begin(PieceRecord());
  ::testing::internal::CaptureStdout();
  // The directory comes first; nothing more is asked once it is read.
  for (int i = 0; i < 2000 && !install.Stopped(); ++i) transfer.Run(install, kPiece);
  EXPECT_TRUE(install.Stopped());
  install.TransferEnded(false);
  ExtractFailure failure;
  EXPECT_EQ(install.Finish(failure), StreamInstall::Outcome::kFailed);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(failure.kind, ExtractFailure::Kind::kNoSpace);
  EXPECT_LT(transfer.written_.Covered(), transfer.total() / 2);
}

// The archive whole beside the game is all the room asked for when the
// archive is smaller than the window, and what must be there when nothing
// can be given back: the game and the archive fit, one byte less does not.
TEST(InstallWhileArrivingTest, NeedsTheArchiveBesideTheGameWhenSmallOrKept) {
  if (FindProgram("bsdtar").empty() || FindProgram("zip").empty()) GTEST_SKIP() << "zip or bsdtar is missing";
  struct Case {
    const char* name;
    std::uint64_t window;
    bool releases;
  };
  for (const Case& c : {Case{"smaller than the window", 64 * 1024 * 1024, true},
                        Case{"nothing given back", kWindow, false}}) {
    for (const double short_by : {0.0, 1.0}) {
      Sandbox sandbox;
      Unpacked made;
      ASSERT_TRUE(MakeArchive(sandbox, "zip", made));
      const std::string partPath = made.game + "/client.zip.tmp";
      PlayedTransfer transfer(made.archive, partPath);
      StreamInstallInput in = InputFor(partPath, transfer.total());
      in.window = c.window;
      in.releases = c.releases;
      const double room =
          static_cast<double>(GetUncompressedTotal(made.archive.c_str()) + transfer.total()) - short_by;
      in.freeSpace = [room] { return room; };
      StreamInstall install(in);
      install.Begin(PieceRecord());
      std::string printed;
      EXPECT_EQ(PlayToTheEnd(transfer, install, printed),
                short_by == 0 ? StreamInstall::Outcome::kInstalled : StreamInstall::Outcome::kFailed)
          << c.name << ", short by " << short_by;
    }
  }
}

}  // namespace
