// The headless program against real nginx servers on 127.0.0.1, installing a
// zip archive whose Metalink carries piece hashes: the game's entries are
// written as their verified pieces arrive, the archive itself never lies
// whole on disk, and kills, pauses, a bad piece, a damaged central directory
// and a full disk all end with the exact game (or the message the ordinary
// flow gives). Each connection is slowed, so that a run lasts some seconds.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "download/piece_record.h"
#include "download/sha256.h"
#include "tests/support/child_process.h"
#include "tests/support/game_archive.h"
#include "tests/support/nginx_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tests/support/zip_writers.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::NginxServer;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kPieceBytes = kMiB;
constexpr int kConnections = 4;
// The most one request of the transfer asks for.
constexpr std::uint64_t kLargestRequest = 8 * kMiB;
// Four connections of 1 MiB/s: some ten seconds for the whole archive.
constexpr char kSlow[] = "limit_rate 1m;";
constexpr char kGameFolder[] = "Orvane2国际版";
constexpr char kFileName[] = "client.zip";
constexpr char kDiskFull[] = "磁盘容量不足";
// What the space check may ask beyond the game itself: the install's window
// of 64 MiB and a piece for each of 16 connections and 2 more.
constexpr std::uint64_t kSpaceMargin = 64 * kMiB + 18 * kPieceBytes;
// Where the tail's last piece begins, behind the start of the central
// directory: the piece holds the end of the last entry too.
constexpr std::uint64_t kLastEntryInTailPiece = 640 * 1024;

// Writes the game as Python's zipfile does: the launcher, some hundreds of
// small files and a few large ones of random bytes, deflated and stored, and
// last a large stored file sized so that the file's last piece begins inside
// it, `tail` bytes before the central directory.
//   writer.py ARCHIVE TREE LAUNCHER LAYOUT TAIL
// The files go to TREE too; LAYOUT gets a line per entry: where its data
// begins, its compressed and its own size, its name.
constexpr char kWriter[] = R"(import os, random, struct, sys, zipfile
archive, source, launcher, layout, tail = sys.argv[1:6]
MiB = 1 << 20
rng = random.Random(26)
S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
entries = [("RODudirade.exe", open(launcher, "rb").read(), S), ("data/", None, S), ("data/empty/", None, S)]
def small(first, count):
    for i in range(first, first + count):
        size = rng.choice([0, 1, 700, 4096, 20000, 60000, rng.randint(1, 200000)])
        entries.append(("data/set%02d/file%03d.bin" % (i % 16, i), rng.randbytes(size), D if i % 3 else S))
small(0, 160)
for i, mib in enumerate([8, 5, 9, 6]):
    entries.append(("data/big/pack%d.pak" % i, rng.randbytes(mib * MiB + 12345 * i), D if i % 2 else S))
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(3000)]
entries.append(("data/text/script.txt", b" ".join(rng.choice(words) for _ in range(400000)), D))
small(160, 160)
def write(last):
    with zipfile.ZipFile(archive, "w") as z:
        for name, data, method in entries + [("zz/last.pak", random.Random(27).randbytes(last), S)]:
            info = zipfile.ZipInfo(name, date_time=(2021, 6, 15, 10, 20, 30))
            info.compress_type = method
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10
                info.CRC = info.compress_size = info.file_size = 0
                z.mkdir(info)
            else:
                info.external_attr = 0o644 << 16
                z.writestr(info, data)
    with open(archive, "rb") as f:
        f.seek(-22, 2)
        return struct.unpack("<I", f.read()[16:20])[0]
last = 3 * MiB
centralDirectory = write(last)
last += (int(tail) - centralDirectory % MiB) % MiB
write(last)
for name, data, method in entries + [("zz/last.pak", random.Random(27).randbytes(last), S)]:
    path = source + "/" + name
    if data is None:
        os.makedirs(path, exist_ok=True)
    else:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").write(data)
with zipfile.ZipFile(archive) as z, open(archive, "rb") as f, open(layout, "w") as out:
    for info in z.infolist():
        f.seek(info.header_offset + 26)
        n, e = struct.unpack("<HH", f.read(4))
        data = info.header_offset + 30 + n + e
        out.write("%d %d %d %s\n" % (data, info.compress_size, info.file_size, info.filename))
)";

struct EntryPlace {
  std::string name;
  std::uint64_t data = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
};

// The archive and the tree it holds, made once for every test here.
struct Game {
  testing_support::Sandbox box;
  std::string source;
  std::string archive;
  std::uint64_t archiveBytes = 0;
  std::uint64_t gameBytes = 0;
  std::uint64_t centralDirectory = 0;
  std::vector<EntryPlace> entries;
  std::set<std::string> tree;
  bool made = false;
};

// Runs `arguments` to its end; its exit status, what it printed in `log`.
int RunTool(const std::vector<std::string>& arguments, const std::string& workDir, std::string& log) {
  ChildProcess child(arguments, {}, workDir, workDir + "/run.out", workDir + "/run.err");
  const int status = child.Wait(300);
  log = ReadFile(workDir + "/run.out") + ReadFile(workDir + "/run.err");
  return status;
}

const Game& TheGame() {
  static Game game;
  if (game.made) return game;
  game.made = true;
  const std::string root = game.box.path().string();
  game.source = root + "/tree";
  game.archive = root + "/" + kFileName;
  WriteFile(root + "/launcher.exe", testing_support::SignedLauncher(root));
  WriteFile(root + "/writer.py", kWriter);
  std::string log;
  const int status = RunTool({testing_support::FindProgram("python3"), root + "/writer.py", game.archive,
                              game.source, root + "/launcher.exe", root + "/layout.txt",
                              std::to_string(kLastEntryInTailPiece)},
                             root, log);
  EXPECT_EQ(status, 0) << log;
  std::istringstream layout(ReadFile(root + "/layout.txt"));
  EntryPlace place;
  while (layout >> place.data >> place.compressed >> place.size && std::getline(layout >> std::ws, place.name)) {
    game.entries.push_back(place);
    game.gameBytes += place.size;
  }
  game.archiveBytes = fs::file_size(game.archive);
  const std::string tail = ReadFile(game.archive).substr(game.archiveBytes - 22);
  // The end record's offset of the central directory, little-endian.
  for (int i = 3; i >= 0; --i) {
    game.centralDirectory = game.centralDirectory << 8 | static_cast<unsigned char>(tail[16 + i]);
  }
  game.tree = testing_support::ListTree(game.source);
  // nginx may answer as another user.
  fs::permissions(game.box.path(), fs::perms(0755));
  return game;
}

// One request as nginx logged it.
struct Request {
  double started = 0;  // seconds
  std::string method;
  std::string path;
  int status = 0;
  std::uint64_t sent = 0;
  bool ranged = false;
  std::uint64_t begin = 0;
  std::uint64_t last = UINT64_MAX;  // inclusive; UINT64_MAX for an open range
};

std::vector<Request> RequestsOf(const std::string& log) {
  std::vector<Request> requests;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double ended = 0;
    double took = 0;
    Request request;
    std::string range;
    if (!(fields >> ended >> took >> request.method >> request.path >> request.status >> request.sent >> range)) {
      continue;
    }
    request.started = ended - took;
    if (range.rfind("bytes=", 0) == 0) {
      request.ranged = true;
      const std::size_t dash = range.find('-');
      request.begin = std::stoull(range.substr(6, dash - 6));
      if (dash + 1 < range.size()) request.last = std::stoull(range.substr(dash + 1));
    }
    requests.push_back(request);
  }
  return requests;
}

// The GETs of the archive, in the order they began.
std::vector<Request> ArchiveGets(const NginxServer& server, const std::string& path) {
  std::vector<Request> gets;
  for (const Request& request : RequestsOf(server.RequestsLog())) {
    if (request.method == "GET" && request.path == path) gets.push_back(request);
  }
  std::stable_sort(gets.begin(), gets.end(),
                   [](const Request& a, const Request& b) { return a.started < b.started; });
  return gets;
}

// The requests that began first: nginx times them to the millisecond, and
// the connections of a run start within one.
std::vector<Request> FirstBegun(const std::vector<Request>& gets) {
  std::vector<Request> first;
  for (const Request& get : gets) {
    if (get.started <= gets.front().started + 0.0005) first.push_back(get);
  }
  return first;
}

std::uint64_t BytesSent(const std::vector<Request>& gets) {
  std::uint64_t bytes = 0;
  for (const Request& get : gets) bytes += get.sent;
  return bytes;
}

// Whether the request delivered every byte of [begin, end).
bool Delivered(const Request& get, std::uint64_t begin, std::uint64_t end) {
  const std::uint64_t from = get.ranged ? get.begin : 0;
  return from <= begin && from + get.sent >= end;
}

std::string Describe(const std::vector<Request>& gets) {
  std::string text;
  for (const Request& get : gets) {
    text += std::to_string(get.started) + " " + std::to_string(get.status) + " from " +
            (get.ranged ? std::to_string(get.begin) : std::string("whole")) + " sent " +
            std::to_string(get.sent) + "\n";
  }
  return text;
}

// A tmpfs of `bytes` at `path`, taken away with the object.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, std::uint64_t bytes) : path_(path) {
    fs::create_directories(path);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

// Fills what is left of the disk under `path` with a file there.
void Fill(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string block(64 * 1024, 'f');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
}

// Watches a game folder while a run goes on: whether the whole archive ever
// appeared in it, how many requests nginx had logged when the first game file
// appeared, and the most disk its files ever took.
class Watcher {
 public:
  Watcher(std::string installDir, const NginxServer& server)
      : installDir_(std::move(installDir)), server_(server), thread_([this] { Watch(); }) {}
  ~Watcher() { Stop(); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool sawWholeArchive() const { return sawWholeArchive_; }
  // -1 when no game file appeared while it watched.
  long requestsAtFirstFile() const { return requestsAtFirstFile_; }
  // Blocks taken, holes not counted.
  std::uint64_t peakBytes() const { return peakBytes_; }

 private:
  void Sample() {
    bool gameFile = false;
    std::uint64_t taken = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(installDir_, error), end; !error && it != end; it.increment(error)) {
      struct stat info {};
      if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      taken += static_cast<std::uint64_t>(info.st_blocks) * 512;
      gameFile = gameFile || it->path().filename().string().rfind(kFileName, 0) != 0;
    }
    peakBytes_ = std::max<std::uint64_t>(peakBytes_, taken);
    if (gameFile && requestsAtFirstFile_ < 0) {
      requestsAtFirstFile_ = static_cast<long>(RequestsOf(server_.RequestsLog()).size());
    }
  }

  void Watch() {
    for (int round = 0; !stop_; ++round) {
      if (fs::exists(installDir_ + "/" + kFileName)) sawWholeArchive_ = true;
      if (round % 10 == 0) Sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  const std::string installDir_;
  const NginxServer& server_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> sawWholeArchive_{false};
  std::atomic<long> requestsAtFirstFile_{-1};
  std::atomic<std::uint64_t> peakBytes_{0};
  std::thread thread_;
};

class StreamInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"cwd", "Desktop", "run", "home"}) fs::create_directories(box_ / dir);
    testing_support::WriteScript(box_ / "open.sh", "echo \"$1|$PWD\" >> '" + box_ / "opened" + "'\n");
    fs::permissions(box_.path(), fs::perms(0755));
    ASSERT_FALSE(TheGame().entries.empty()) << "the game archive was not made";
  }

  // An nginx serving the folder `name` of the sandbox, made empty.
  NginxServer& Serve(const std::string& name, const std::string& directives = kSlow) {
    fs::create_directories(box_ / name + "/root");
    auto server = std::make_unique<NginxServer>();
    EXPECT_TRUE(server->Start(box_ / name + "/root", box_ / name, directives));
    servers_.push_back(std::move(server));
    return *servers_.back();
  }

  // The game, published under /game of one nginx: the server, and the
  // address of the folder that holds the manifest.
  struct Offered {
    NginxServer& server;
    std::string base;
  };
  Offered OfferTheGame() {
    NginxServer& server = Serve("server");
    const std::string base = server.Url("game");
    Offer(TheGame().archive, box_ / "server/root/game", base + "/" + kFileName);
    return {server, base};
  }

  // The manifest, its signature and the Metalink for `archive`, published
  // into `dir` for the address `url` and the mirrors.
  static void Publish(const std::string& archive, const std::string& dir, const std::string& url,
                      const std::vector<std::string>& mirrors = {}, const std::string& name = kFileName) {
    std::vector<std::string> arguments{ORVANE_PUBLISH, "--file", archive, "--url", url, "--name", name,
                                       "--signer", testing_support::Certs().signer.cert, "--key",
                                       testing_support::Certs().signer.key, "--out", dir, "--piece-size",
                                       std::to_string(kPieceBytes)};
    for (const std::string& mirror : mirrors) {
      arguments.push_back("--mirror");
      arguments.push_back(mirror);
    }
    std::string log;
    ASSERT_EQ(RunTool(arguments, dir, log), 0) << log;
    fs::remove(dir + "/run.out");
    fs::remove(dir + "/run.err");
  }

  // The archive at `archive`, linked into `root` and published there.
  static void Offer(const std::string& archive, const std::string& root, const std::string& url,
                    const std::vector<std::string>& mirrors = {}) {
    fs::create_directories(root);
    fs::create_symlink(archive, root + "/" + kFileName);
    Publish(archive, root, url, mirrors);
  }

  // A damaged archive, which orvane-publish refuses (its launcher cannot be
  // read): published under a name it does not judge, then renamed in the
  // manifest and the Metalink, vouched for and signed again, as a server
  // whose copy broke would offer it.
  static void OfferDamaged(const std::string& archive, const std::string& root, const std::string& url) {
    fs::create_directories(root);
    fs::create_symlink(archive, root + "/" + kFileName);
    const std::string unjudged = "client.bin";
    Publish(archive, root, url, {}, unjudged);
    std::string manifest = ReadFile(root + "/JWDownload.txt");
    std::string metalink = ReadFile(root + "/JWDownload.meta4");
    for (std::string* text : {&manifest, &metalink}) {
      for (std::size_t at; (at = text->find(unjudged)) != std::string::npos;) {
        text->replace(at, unjudged.size(), kFileName);
      }
    }
    WriteFile(root + "/JWDownload.txt", manifest);
    Vouch(root, metalink);
  }

  // The publication in `dir` with a Metalink that names the file's hash but
  // no pieces, vouched for and signed again.
  static void WithoutPieces(const std::string& dir) {
    std::string metalink = ReadFile(dir + "/JWDownload.meta4");
    const std::size_t begin = metalink.find("    <pieces");
    const std::size_t end = metalink.find("</pieces>\n");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    metalink.erase(begin, end + std::strlen("</pieces>\n") - begin);
    Vouch(dir, metalink);
  }

  // `metalink` as the publication in `dir`, the manifest naming its hash and
  // signed again by the publisher.
  static void Vouch(const std::string& dir, const std::string& metalink) {
    WriteFile(dir + "/JWDownload.meta4", metalink);
    std::string manifest = ReadFile(dir + "/JWDownload.txt");
    const std::size_t key = manifest.find("metalink-sha256=");
    ASSERT_NE(key, std::string::npos);
    const std::size_t value = key + std::strlen("metalink-sha256=");
    manifest.replace(value, manifest.find("\r\n", value) - value, Sha256::HexOf(metalink));
    WriteFile(dir + "/JWDownload.txt", manifest);
    std::string log;
    const std::vector<std::string> sign{testing_support::FindProgram("openssl"), "cms", "-sign", "-binary", "-md",
                                        "sha256", "-in", dir + "/JWDownload.txt", "-signer",
                                        testing_support::Certs().signer.cert, "-inkey",
                                        testing_support::Certs().signer.key, "-outform", "DER", "-out",
                                        dir + "/JWDownload.txt.p7s"};
    ASSERT_EQ(RunTool(sign, dir, log), 0) << log;
    fs::remove(dir + "/run.out");
    fs::remove(dir + "/run.err");
  }

  // The program started on the manifest at `base`/JWDownload.txt, installing
  // below `dir`; its output goes to out<run> and err<run>.
  std::unique_ptr<ChildProcess> Launch(const std::string& base, const std::string& dir, int run) {
    out_ = box_ / ("out" + std::to_string(run));
    err_ = box_ / ("err" + std::to_string(run));
    auto environment = testing_support::ProgramEnvironment(base, box_.path().string());
    environment["ORVANE_MANIFEST_SIGNATURE"] = "required";
    environment["ORVANE_CONNECTIONS"] = std::to_string(kConnections);
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{ORVANE_DOWNLOADER, "--headless", "--dir", dir}, environment, box_ / "cwd", out_,
        err_);
    EXPECT_TRUE(child->started());
    return child;
  }

  // Waits until the run has a third of the archive in verified pieces; false
  // when that did not come within a minute.
  static bool WaitForAThird(const std::string& installDir) {
    const std::string record = installDir + "/" + kFileName + ".tmp.pieces";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      PieceRecord parsed;
      if (ParsePieceRecord(ReadFile(record), parsed) && parsed.written.Covered() >= TheGame().archiveBytes / 3) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The game folder holds the archive's tree, byte for byte, and nothing
  // else; it is recorded, linked and its launcher was started.
  void ExpectExactGame(const std::string& installDir) {
    const Game& game = TheGame();
    EXPECT_EQ(testing_support::ListTree(installDir), game.tree);
    for (const EntryPlace& entry : game.entries) {
      if (entry.name.back() == '/') continue;
      EXPECT_TRUE(ReadFile(installDir + "/" + entry.name) == ReadFile(game.source + "/" + entry.name)) << entry.name;
    }
    EXPECT_EQ(ReadFile(box_ / "registry/HKEY_LOCAL_MACHINE/Software/Quillmark/orv2_cn/InstallDir"),
              installDir + std::string(1, '\0'));
    EXPECT_NE(ReadFile(box_ / "Desktop/Orvane2.desktop").find("\"--play\" \"" + installDir + "\""),
              std::string::npos);
    ASSERT_TRUE(testing_support::WaitForFile(box_ / "opened", 10));
    EXPECT_EQ(ReadFile(box_ / "opened"), installDir + "/RODudirade.exe|" + installDir + "\n");
  }

  // What a run may cost beyond the archive for each time it was stopped: a
  // piece in flight on every connection, twice over.
  static std::uint64_t StopAllowance(int stops) {
    return static_cast<std::uint64_t>(stops) * kConnections * kPieceBytes * 2;
  }

  testing_support::Sandbox box_;
  std::vector<std::unique_ptr<NginxServer>> servers_;
  std::string out_;
  std::string err_;
};

// One run: the tail is asked for first, game files appear while the archive
// is still on its way, and the archive itself is never on disk whole.
TEST_F(StreamInstall, APlainRunInstallsWhileTheArchiveArrives) {
  const Game& game = TheGame();
  auto [server, base] = OfferTheGame();
  const std::string installDir = box_ / "games/" + kGameFolder;
  auto child = Launch(base, box_ / "games", 1);
  Watcher watcher(installDir, server);
  EXPECT_EQ(child->Wait(), 0) << ReadFile(err_);
  watcher.Stop();
  ExpectExactGame(installDir);
  EXPECT_FALSE(watcher.sawWholeArchive()) << "the whole archive lay in the game folder";
  EXPECT_FALSE(fs::exists(installDir + "/" + kFileName + ".tmp"));
  EXPECT_FALSE(fs::exists(installDir + "/" + kFileName + ".tmp.pieces"));
  // The game, and beside it at most what the connections have in flight and
  // the tail: never the archive and the game at once.
  std::cout << "peak disk " << watcher.peakBytes() << " bytes for a game of " << game.gameBytes << " ("
            << static_cast<double>(watcher.peakBytes()) / static_cast<double>(game.gameBytes) << " x)" << std::endl;
  EXPECT_LE(watcher.peakBytes(), game.gameBytes + kConnections * kLargestRequest + 2 * kPieceBytes);

  const std::vector<Request> gets = ArchiveGets(server, "/game/client.zip");
  ASSERT_FALSE(gets.empty());
  const std::vector<Request> first = FirstBegun(gets);
  const std::uint64_t tail = game.centralDirectory / kPieceBytes * kPieceBytes - kPieceBytes;
  EXPECT_TRUE(std::any_of(first.begin(), first.end(),
                          [&](const Request& get) { return get.ranged && get.begin >= tail; }))
      << "no first request is for the tail:\n"
      << Describe(gets);
  EXPECT_EQ(BytesSent(gets), game.archiveBytes) << Describe(gets);

  // Some request for the archive ended after the first game file was there.
  ASSERT_GE(watcher.requestsAtFirstFile(), 0) << "no game file appeared during the run";
  const std::vector<Request> all = RequestsOf(server.RequestsLog());
  bool laterBytes = false;
  for (std::size_t i = static_cast<std::size_t>(watcher.requestsAtFirstFile()); i < all.size(); ++i) {
    laterBytes = laterBytes || (all[i].path == "/game/client.zip" && all[i].method == "GET" && all[i].sent > 0);
  }
  EXPECT_TRUE(laterBytes) << "every byte of the archive was sent before the first game file appeared";
}

// Killed at random moments while it installs, then run to the end: the game
// is exact and each kill costs at most the pieces in flight.
TEST_F(StreamInstall, KilledAtRandomMomentsItEndsExactWithoutFetchingTwice) {
  const Game& game = TheGame();
  auto [server, base] = OfferTheGame();
  const std::string installDir = box_ / "games/" + kGameFolder;
  unsigned seed = std::random_device()();
  if (const char* fixed = std::getenv("ORVANE_TEST_SEED")) seed = static_cast<unsigned>(std::stoul(fixed));
  std::cout << "kill moments from seed " << seed << " (ORVANE_TEST_SEED repeats them)" << std::endl;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> milliseconds(500, 3000);
  const int kills = 3 + static_cast<int>(random() % 2);
  for (int run = 1; run <= kills; ++run) {
    auto child = Launch(base, box_ / "games", run);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
    child->Kill();
  }
  auto last = Launch(base, box_ / "games", kills + 1);
  EXPECT_EQ(last->Wait(), 0) << ReadFile(err_);
  ExpectExactGame(installDir);
  const std::vector<Request> gets = ArchiveGets(server, "/game/client.zip");
  EXPECT_LE(BytesSent(gets), game.archiveBytes + StopAllowance(kills)) << Describe(gets);
}

// A mirror whose copy has one changed byte in the middle of an entry: the
// piece that holds it is fetched again from the other server, and the game is
// exact.
TEST_F(StreamInstall, ABadPieceInAnEntryIsFetchedAgainFromTheOtherServer) {
  const Game& game = TheGame();
  // The changed byte lies in the file's last piece, which the first request
  // asks of the manifest's own server, and in the last entry's data.
  const std::uint64_t changedAt = game.centralDirectory - kLastEntryInTailPiece + 100 * 1024;
  const EntryPlace& lastEntry = game.entries.back();
  ASSERT_GT(changedAt, lastEntry.data);
  ASSERT_LT(changedAt, lastEntry.data + lastEntry.compressed);
  NginxServer& bad = Serve("bad");
  NginxServer& good = Serve("good");
  std::string changed = ReadFile(game.archive);
  changed[changedAt] = static_cast<char>(changed[changedAt] ^ 0x5a);
  fs::create_directories(box_ / "bad/root/game");
  WriteFile(box_ / "bad/root/game/client.zip", changed);
  fs::create_directories(box_ / "good/root/game");
  fs::create_symlink(game.archive, box_ / "good/root/game/client.zip");
  const std::string base = bad.Url("game");
  Publish(game.archive, box_ / "bad/root/game", base + "/" + kFileName, {good.Url("game/client.zip")});
  const std::string installDir = box_ / "games/" + kGameFolder;
  auto child = Launch(base, box_ / "games", 1);
  EXPECT_EQ(child->Wait(), 0) << ReadFile(err_);
  ExpectExactGame(installDir);

  const std::uint64_t pieceBegin = changedAt / kPieceBytes * kPieceBytes;
  const std::uint64_t pieceEnd = std::min(pieceBegin + kPieceBytes, game.archiveBytes);
  const std::vector<Request> fromBad = ArchiveGets(bad, "/game/client.zip");
  const std::vector<Request> fromGood = ArchiveGets(good, "/game/client.zip");
  EXPECT_TRUE(std::any_of(fromBad.begin(), fromBad.end(),
                          [&](const Request& get) { return Delivered(get, pieceBegin, pieceEnd); }))
      << "the server with the changed byte never sent its piece:\n"
      << Describe(fromBad);
  EXPECT_TRUE(std::any_of(fromGood.begin(), fromGood.end(),
                          [&](const Request& get) { return Delivered(get, pieceBegin, pieceEnd); }))
      << "the piece was not fetched again from the other server:\n"
      << Describe(fromGood);
  EXPECT_LE(BytesSent(fromBad) + BytesSent(fromGood), game.archiveBytes + 2 * kPieceBytes);
}

// A central directory that cannot be read (its first record's signature
// changed, the Metalink made for the changed file): the run ends as the
// ordinary flow ends for that archive, as under a Metalink without pieces.
TEST_F(StreamInstall, ADamagedCentralDirectoryEndsAsTheOrdinaryFlowDoes) {
  const Game& game = TheGame();
  std::string damaged = ReadFile(game.archive);
  damaged[game.centralDirectory + 2] = 'X';
  WriteFile(box_ / "damaged.zip", damaged);
  NginxServer& server = Serve("server");
  OfferDamaged(box_ / "damaged.zip", box_ / "server/root/pieces", server.Url("pieces/client.zip"));
  OfferDamaged(box_ / "damaged.zip", box_ / "server/root/whole", server.Url("whole/client.zip"));
  WithoutPieces(box_ / "server/root/whole");

  auto streamed = Launch(server.Url("pieces"), box_ / "a", 1);
  const int streamedStatus = streamed->Wait();
  std::string streamedErr = ReadFile(err_);
  auto whole = Launch(server.Url("whole"), box_ / "b", 2);
  const int wholeStatus = whole->Wait();
  std::string wholeErr = ReadFile(err_);
  EXPECT_NE(wholeStatus, 0) << wholeErr;
  EXPECT_EQ(streamedStatus, wholeStatus);
  auto neutral = [&](std::string text, const std::string& mine) {
    for (std::size_t at; (at = text.find(mine)) != std::string::npos;) text.replace(at, mine.size(), "<dir>");
    return text;
  };
  EXPECT_EQ(neutral(streamedErr, box_ / "a"), neutral(wholeErr, box_ / "b"));
  EXPECT_NE(wholeErr, "");
  EXPECT_FALSE(fs::exists(box_ / "opened"));
  EXPECT_FALSE(fs::exists(box_ / "registry/HKEY_LOCAL_MACHINE"));
}

// A disk smaller than the game: refused with the disk-full message as soon
// as the central directory tells the game's size, and hardly anything is
// fetched.
TEST_F(StreamInstall, ADiskSmallerThanTheGameIsRefusedAtStart) {
  const Game& game = TheGame();
  SmallDisk disk(box_ / "small", game.gameBytes / 2);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs may be mounted here: " << disk.why();
  auto [server, base] = OfferTheGame();
  auto child = Launch(base, box_ / "small", 1);
  EXPECT_EQ(child->Wait(), 1) << ReadFile(err_);
  EXPECT_NE(ReadFile(err_).find(kDiskFull), std::string::npos) << ReadFile(err_);
  const std::vector<Request> gets = ArchiveGets(server, "/game/client.zip");
  // The tail, which tells the game's size, and what the other connections
  // brought meanwhile.
  EXPECT_LE(BytesSent(gets), (kConnections + 1) * kPieceBytes) << Describe(gets);
  EXPECT_FALSE(fs::exists(box_ / "opened"));
}

// Room for the game and the margin, then a file of someone else's fills the
// disk midway: the run ends with the disk-full message; once the file is
// gone, the next run ends with the exact game.
TEST_F(StreamInstall, ADiskThatFillsUpMidwayEndsWithTheMessageAndTheNextRunFinishes) {
  const Game& game = TheGame();
  SmallDisk disk(box_ / "small", game.gameBytes + kSpaceMargin + 8 * kMiB);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs may be mounted here: " << disk.why();
  auto [server, base] = OfferTheGame();
  const std::string installDir = box_ / "small/" + kGameFolder;
  auto first = Launch(base, box_ / "small", 1);
  ASSERT_TRUE(WaitForAThird(installDir)) << ReadFile(err_);
  Fill(box_ / "small/filler");
  EXPECT_EQ(first->Wait(), 1) << ReadFile(err_);
  EXPECT_NE(ReadFile(err_).find(kDiskFull), std::string::npos) << ReadFile(err_);
  EXPECT_FALSE(fs::exists(box_ / "opened"));

  fs::remove(box_ / "small/filler");
  const fs::space_info left = fs::space(box_ / "small");
  std::cout << "after the first run the disk has " << left.available << " of " << left.capacity
            << " bytes free for a game of " << game.gameBytes << std::endl;
  auto second = Launch(base, box_ / "small", 2);
  EXPECT_EQ(second->Wait(), 0) << ReadFile(err_);
  ExpectExactGame(installDir);
}

// Ctrl-C midway, then a second run: the game is exact and hardly anything
// came twice.
TEST_F(StreamInstall, APauseMidwayIsResumedByTheNextRun) {
  const Game& game = TheGame();
  auto [server, base] = OfferTheGame();
  const std::string installDir = box_ / "games/" + kGameFolder;
  auto first = Launch(base, box_ / "games", 1);
  ASSERT_TRUE(WaitForAThird(installDir)) << ReadFile(err_);
  first->Signal(SIGINT);
  EXPECT_EQ(first->Wait(), 1) << ReadFile(err_);
  EXPECT_FALSE(fs::exists(box_ / "opened"));
  auto second = Launch(base, box_ / "games", 2);
  EXPECT_EQ(second->Wait(), 0) << ReadFile(err_);
  ExpectExactGame(installDir);
  const std::vector<Request> gets = ArchiveGets(server, "/game/client.zip");
  EXPECT_LE(BytesSent(gets), game.archiveBytes + StopAllowance(1)) << Describe(gets);
}

// A Metalink without piece hashes: the archive comes from its first byte on,
// then is unpacked, and the game is exact.
TEST_F(StreamInstall, AMetalinkWithoutPiecesFetchesFromTheStart) {
  auto [server, base] = OfferTheGame();
  WithoutPieces(box_ / "server/root/game");
  const std::string installDir = box_ / "games/" + kGameFolder;
  auto child = Launch(base, box_ / "games", 1);
  EXPECT_EQ(child->Wait(), 0) << ReadFile(err_);
  ExpectExactGame(installDir);
  const std::vector<Request> gets = ArchiveGets(server, "/game/client.zip");
  ASSERT_FALSE(gets.empty());
  const std::vector<Request> first = FirstBegun(gets);
  EXPECT_TRUE(std::any_of(first.begin(), first.end(),
                          [](const Request& get) { return !get.ranged || get.begin == 0; }))
      << Describe(gets);
}

}  // namespace
