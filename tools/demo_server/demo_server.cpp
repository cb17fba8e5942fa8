/*
 * Serves a manifest, its signature, a metalink and one game file on the loopback address, with
 * faults that tests can switch on. Start fixes the options and the file's version, registers the
 * routes and runs the listener on a thread of its own, which Stop ends and joins. Requests run on
 * pool threads, so the records and the version sit under recordLock_ and the pacing clock under
 * paceLock_. ServeFile settles status and range first, then gives httplib a provider that makes
 * the body chunk by chunk after the handler has returned.
 */
#include "tools/demo_server/demo_server.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "platform/files.h"
#include "platform/random_access_file.h"

namespace demo {
namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;

constexpr char kErrorPage[] =
    "<!doctype html><html><head><title>Error</title></head>"
    "<body><h1>The demo server refuses this request</h1></body></html>";

// "bytes=FIRST-" or "bytes=FIRST-LAST"; anything else is treated as no range,
// as HTTP allows.
bool ParseRange(const std::string& header, std::uint64_t& first, std::uint64_t& last,
                bool& hasLast) {
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string range = header.substr(prefix.size());
  const std::size_t dash = range.find('-');
  // A dash in front, as in "bytes=-500", asks for the last bytes and counts as no range here; the
  // comma of a list such as "0-1,5-6" fails the character check.
  if (dash == std::string::npos || dash == 0 ||
      range.find_first_not_of("0123456789-") != std::string::npos) {
    return false;
  }
  first = std::strtoull(range.substr(0, dash).c_str(), nullptr, 10);
  // "bytes=100-" leaves hasLast false, and the caller reads to the end of the file;
  // "bytes=100-199" gives 100 and 199, both inclusive.
  hasLast = dash + 1 < range.size();
  last = hasLast ? std::strtoull(range.substr(dash + 1).c_str(), nullptr, 10) : 0;
  return !hasLast || last >= first;
}

// Reads the served bytes [offset, offset + length) from the file or the pattern.
class Source {
 public:
  explicit Source(const std::string& path) : fromFile_(!path.empty() && file_.Open(path)) {}

  bool Read(std::uint64_t offset, std::size_t length, std::string& out) const {
    out.resize(length);
    if (!fromFile_) {
      // The pattern is asked by absolute offset, so a range holds the same bytes as that stretch
      // of the whole body.
      for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(VirtualByte(offset + i));
      return true;
    }
    // A short read counts as a failure, which makes the provider end the connection.
    return file_.ReadAt(offset, &out[0], length) == length;
  }

 private:
  // Must stay declared before fromFile_: members are initialised in this order, and the
  // initialiser of fromFile_ opens file_.
  platform::RandomAccessFile file_;
  const bool fromFile_;
};

// The whole file, or nothing when it cannot be read (not written yet).
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return in ? content.str() : std::string();
}

}  // namespace

std::string Server::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string Server::FileUrl() const { return BaseUrl() + "/files/" + options_.fileName; }

std::string Server::ManifestBody() const {
  // A manifest file wins over a fixed body, and that over the generated one. The file is read on
  // each request, so a test can change it while the server runs.
  if (!options_.manifestFile.empty()) return ReadWholeFile(options_.manifestFile);
  if (!options_.manifestBody.empty()) return options_.manifestBody;
  return "[section]\r\nurl=" + FileUrl() + "\r\nfrom=orvane-demo\r\nfile=" + options_.fileName +
         "\r\n";
}

std::vector<std::string> Server::RangeRequests() const {
  std::vector<std::string> ranges;
  // Takes no lock itself: FileRequests holds recordLock_, and a std::mutex must not be locked
  // twice by one thread. A GET without a Range header adds an empty string.
  for (const FileRequest& request : FileRequests()) ranges.push_back(request.range);
  return ranges;
}

std::vector<FileRequest> Server::FileRequests() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return requests_;
}

std::size_t Server::FileConnections() const {
  // Connections are told apart by the client's port, so several requests over one kept-alive
  // connection count once.
  std::set<int> ports;
  for (const FileRequest& request : FileRequests()) ports.insert(request.remotePort);
  return ports.size();
}

int Server::MostConcurrentGets() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return mostConcurrentGets_;
}

std::string Server::Version::Etag() const {
  // The second version of a 1000-byte file is "v2-1000" if its number is 2; the number makes a
  // replacement of equal size differ too.
  return "\"v" + std::to_string(number) + "-" + std::to_string(size) + "\"";
}

std::string Server::Version::LastModified() const {
  // HTTP dates count whole seconds, so each version is dated one second after the one before.
  const std::time_t when = 1800000000 + number;
  std::tm parts {};
  gmtime_r(&when, &parts);
  char text[64];
  std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

Server::Version Server::CurrentVersion() const {
  // Path, size and number are copied together, so a request never mixes two versions while
  // ReplaceFile runs.
  std::lock_guard<std::mutex> guard(recordLock_);
  return version_;
}

bool Server::ReplaceFile(const std::string& path) {
  std::uint64_t size = 0;
  // Measured before the lock is taken; on failure the current version stays as it was.
  if (!platform::GetFileSize64(path, size)) return false;
  std::lock_guard<std::mutex> guard(recordLock_);
  version_.path = path;
  version_.size = size;
  ++version_.number;
  return true;
}

void Server::StallWhile(const std::atomic<bool>& condition) const {
  // The condition is a reference to an atomic, so another thread can end the stall. Stopping ends
  // it too, or Stop would wait for this handler forever.
  while (condition.load() && !Stopping()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Server::Start(const Options& options) {
  options_ = options;
  if (options_.signingKey.empty()) options_.signingKey = ORVANE_DEFAULT_SIGNING_KEY;
  version_.path = options_.filePath;
  if (!options_.filePath.empty()) {
    if (!platform::GetFileSize64(options_.filePath, version_.size)) return false;
  } else {
    version_.size = options_.virtualSize;
  }
  // More than a downloader's connections at once, some of them held by stalls.
  http_.new_task_queue = [] { return new httplib::ThreadPool(64); };

  // A kept-alive connection occupies a pool thread while idle; a short timeout gives the thread
  // back soon.
  http_.set_keep_alive_timeout(1);
  http_.Get("/JWDownload.txt", [this](const httplib::Request&, httplib::Response& response) {
    StallWhile(faults_.stallManifest);
    response.set_content(ManifestBody(), "text/plain");
  });
  http_.Get("/JWDownload.txt.p7s", [this](const httplib::Request&, httplib::Response& response) {
    const std::string signature = options_.manifestSignatureFile.empty()
                                      ? options_.manifestSignature
                                      : ReadWholeFile(options_.manifestSignatureFile);
    // The fault comes before the check for a missing signature, so its status is sent in either
    // case.
    if (faults_.signatureStatus != 0) {
      response.status = faults_.signatureStatus;
      response.set_content(kErrorPage, "text/html");
      return;
    }
    if (signature.empty()) {
      response.status = 404;
      response.set_content(kErrorPage, "text/html");
      return;
    }
    response.set_content(signature, "application/pkcs7-signature");
  });
  http_.Get("/JWDownload.meta4", [this](const httplib::Request&, httplib::Response& response) {
    const std::string metalink = options_.metalinkFile.empty() ? std::string() : ReadWholeFile(options_.metalinkFile);
    if (metalink.empty()) {
      response.status = 404;
      response.set_content(kErrorPage, "text/html");
      return;
    }
    response.set_content(metalink, "application/metalink4+xml");
  });
  AddActivityRoutes();
  // Any name below /files/ gets the same file. HEAD requests arrive through this route as well,
  // hence the method check in ServeFile.
  http_.Get("/files/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
    ServeFile(request, response);
  });

  // Bound on the caller's thread, so a taken port makes Start return false, and BaseUrl knows the
  // port before the first request.
  port_ = options_.port == 0 ? http_.bind_to_any_port("127.0.0.1")
                             : (http_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { http_.listen_after_bind(); });
  while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void Server::Stop() {
  // Set before the join: the listener waits for its pool threads, and stalled or paced handlers
  // leave only when they see this flag.
  stopping_ = true;
  http_.stop();
  if (thread_.joinable()) thread_.join();
}

// On localhost the whole file would arrive before the downloader's first
// one-second tick, so the demo could show no progress at all: the bodies are
// paced like a real link's, in small pieces so that they flow evenly. The rate
// is the whole server's, as a link's is: many connections share it, and a
// connection's turn comes once the bytes before it are due. A link that was
// idle saves up nothing.
bool Server::WaitForTurn(std::uint64_t bytes) {
  std::chrono::steady_clock::time_point due;
  {
    std::lock_guard<std::mutex> guard(paceLock_);
    const auto now = std::chrono::steady_clock::now();
    if (paceNext_ < now) paceNext_ = now;
    due = paceNext_;
    // At 1,000,000 bytes per second, 50,000 bytes move the next turn on by 50 ms. The caller
    // itself waits only for earlier bytes. The rate must not be zero, which ServeFile checks.
    paceNext_ += std::chrono::microseconds(bytes * 1000000 / options_.bytesPerSecond);
  }
  for (;;) {
    if (Stopping()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= due) return true;
    // Sleeps outside the lock and for at most 50 ms at a time, so a shutdown is noticed soon.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        due - now, std::chrono::milliseconds(50)));
  }
}

void Server::ServeFile(const httplib::Request& request, httplib::Response& response) {
  // Ranges are answered here rather than by the HTTP library, so that the
  // faults can ignore them, an error page is sent whole, and a range past the
  // end gets a proper 416.
  const_cast<httplib::Request&>(request).ranges.clear();
  const bool head = request.method == "HEAD";
  const std::string rangeHeader = request.get_header_value("Range");
  const std::string ifRange = request.get_header_value("If-Range");
  // One snapshot serves the headers, the range and the body, even if the file is replaced
  // meanwhile.
  const Version version = CurrentVersion();
  const std::uint64_t fileSize = version.size;
  bool busy = false;
  if (head) {
    StallWhile(faults_.stallHead);
  } else {
    std::lock_guard<std::mutex> guard(recordLock_);
    requests_.push_back(FileRequest{rangeHeader, ifRange, request.remote_port});
    const int busyAbove = faults_.busyAbove;
    // Tested and counted under one lock, so two requests cannot both take the last place. With
    // busyAbove at 2, a third simultaneous GET gets 503; a negative value turns the limit off.
    busy = busyAbove >= 0 && concurrentGets_ >= busyAbove;
    if (!busy) mostConcurrentGets_ = std::max(mostConcurrentGets_, ++concurrentGets_);
  }
  const int status = busy ? 503 : head ? faults_.headStatus.load() : faults_.getStatus.load();
  // The count of GETs being answered drops when the response is gone.
  auto answered = std::make_shared<bool>(!head && !busy);
  // Copies of this share one flag, so the count drops once however often it is called. Answers
  // without a body provider call it by hand; the others leave it to httplib.
  auto release = [this, answered](bool) {
    if (!*answered) return;
    std::lock_guard<std::mutex> guard(recordLock_);
    --concurrentGets_;
    *answered = false;
  };
  if (status != 0) {
    release(true);
    response.status = status;
    response.set_content(kErrorPage, "text/html");
    return;
  }
  response.set_header("ETag", version.Etag());
  response.set_header("Last-Modified", version.LastModified());

  std::uint64_t begin = 0;
  std::uint64_t end = fileSize;
  std::uint64_t first = 0, last = 0;
  bool hasLast = false;
  response.status = 200;
  // A range of another version than the one named is not what the client
  // holds the rest of: it gets the whole file.
  const bool sameVersion = ifRange.empty() || ifRange == version.Etag() || ifRange == version.LastModified();
  if (!faults_.ignoreRange && sameVersion && ParseRange(rangeHeader, first, last, hasLast)) {
    if (first >= fileSize) {
      release(true);
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(fileSize));
      return;
    }
    begin = first;
    // end is exclusive: of 1000 bytes, "bytes=900-5000" gives begin 900 and end 1000, sent as
    // "bytes 900-999/1000".
    end = hasLast ? std::min(last + 1, fileSize) : fileSize;
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(begin) + "-" +
                                             std::to_string(end - 1) + "/" +
                                             std::to_string(fileSize));
  }
  response.set_header("Accept-Ranges", "bytes");

  auto source = std::make_shared<Source>(version.path);
  // Only an answer that holds the middle byte can carry the change.
  const bool holdsMiddle = begin <= fileSize / 2 && fileSize / 2 < end;
  int tamper = head || !holdsMiddle ? 0 : faults_.tamperedGets.load();
  // Each round takes one from the counter. A failed exchange reloads tamper, so when one change is
  // left and two GETs compete, the loser sees 0 and stops.
  while (tamper > 0 && !faults_.tamperedGets.compare_exchange_weak(tamper, tamper - 1)) {
  }
  // fileSize stands for no change, as no chunk reaches that offset.
  const std::uint64_t changedAt = tamper > 0 ? fileSize / 2 : fileSize;
  int drops = head ? 0 : faults_.droppedGets.load();
  while (drops > 0 && !faults_.droppedGets.compare_exchange_weak(drops, drops - 1)) {
  }
  // A negative droppedGets is not counted down and lets every GET drop.
  const bool mayDrop = drops != 0;
  // Sends the next chunk from `sent` bytes into the body; false ends the
  // connection (a drop, a stall broken by shutdown, or a read error).
  auto sendFrom = [this, source, begin, end, changedAt, mayDrop](std::uint64_t sent, httplib::DataSink& sink) {
    // Loaded anew for each chunk, so a test can change the fault in mid-transfer. It counts bytes
    // of this body, not offsets in the file.
    const long long dropAfter = mayDrop ? faults_.dropAfter.load() : -1;
    const long long stallAfter = faults_.stallAfter;
    if (dropAfter >= 0 && sent >= static_cast<std::uint64_t>(dropAfter)) return false;
    if (stallAfter >= 0 && sent >= static_cast<std::uint64_t>(stallAfter)) {
      while (!Stopping() && faults_.stallAfter.load() >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (Stopping()) return false;
    }
    std::uint64_t chunk = std::min<std::uint64_t>(kChunkBytes, end - begin - sent);
    // Cuts the chunk to end at the limit: unpaced, with dropAfter 300000, chunks of 262144 and
    // 37856 go out and the next call ends the connection.
    if (dropAfter >= 0) chunk = std::min<std::uint64_t>(chunk, dropAfter - sent);
    if (stallAfter >= 0) chunk = std::min<std::uint64_t>(chunk, stallAfter - sent);
    if (options_.bytesPerSecond > 0) {
      // About a twentieth of a second's bytes at a time; the lower bound of 1 keeps rates under 20
      // from giving empty chunks.
      chunk = std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(1, options_.bytesPerSecond / 20));
      if (!WaitForTurn(chunk)) return false;
    }
    std::string data;
    if (!source->Read(begin + sent, static_cast<std::size_t>(chunk), data)) return false;
    if (changedAt >= begin + sent && changedAt < begin + sent + data.size()) {
      // XOR with a nonzero value always changes the byte and keeps the length, so only a check of
      // the content can notice.
      data[changedAt - begin - sent] = static_cast<char>(data[changedAt - begin - sent] ^ 0x5A);
    }
    return sink.write(data.data(), data.size());
  };

  if (faults_.noLength) {
    response.set_chunked_content_provider(
        "application/octet-stream",
        [sendFrom, begin, end](std::size_t sent, httplib::DataSink& sink) {
          // Without a length httplib cannot tell where the body ends, so done must be called once
          // all bytes are sent.
          if (sent >= end - begin) {
            sink.done();
            return true;
          }
          return sendFrom(sent, sink);
        },
        release);
  } else {
    response.set_content_provider(
        end - begin, "application/octet-stream",
        [sendFrom](std::size_t sent, std::size_t, httplib::DataSink& sink) {
          return sendFrom(sent, sink);
        },
        release);
  }
}

}  // namespace demo
