// The one process-wide record of the one download, and the operations on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "download/backoff.h"
#include "download/metalink.h"
#include "download/piece_transfer.h"
#include "download/transfer_counters.h"
#include "install/extract_failure.h"
#include "platform/code_signature.h"

class StreamInstall;

// A callback of the task: no arguments, no result. A null slot is skipped.
using TaskCallback = void (*)();

// Time limits of the requests that run before the user can do anything (the
// manifest fetch and the size probe), so that a dead server cannot freeze
// start-up. The transfer itself has none: only a pause ends a stalled transfer.
struct StartupLimits {
  long connectTimeoutMs = 10000;
  long requestTimeoutMs = 30000;
};

// The longest a progress report may take, connection included. A report runs
// inside the UI's one-second tick, and the window does not answer meanwhile;
// a healthy service answers in milliseconds, so a dead or stalled one costs
// the window at most this, and the report is then lost.
constexpr long kReportTimeLimitMs = 3000;

// What the operator configured for the download, handed in by the
// application before the window starts.
struct DownloadSettings {
  std::string manifestUrl;  // the manifest's full address
  std::string activityUrl;  // scheme://host[:port] of the service PushNums reports to
  std::string siteUrl;      // the web site opened when the file cannot be reached
  bool openSiteOnFailure = true;  // false in the terminal, where a browser must not pop up
  std::string openCommand;  // the program that opens it (see platform::OpenDetached)
  platform::TrustedCerts trustedCerts;  // the certificates the manifest's signer must chain to
  // Whether a manifest without a signature is refused; an invalid one always is.
  bool manifestSignatureRequired = false;
  bool traceManifestFetch = true;  // libcurl's verbose trace of the manifest fetch on standard error
  int connections = 16;  // at most this many at once for one file; 1: one request at a time
  int connectionsPerSource = 8;  // with a Metalink's mirrors, at most this many to any one address
  RetryTiming retry;
};

// Fetches the body at `address` under the startup limits; empty when nothing
// came or when it was longer than a manifest can be (64 KiB). With `trace`,
// libcurl writes its verbose trace to standard error. Marks g_easyHandle
// while it runs. `why`, when given, gets the reason nothing usable came (the
// connection's error, an error status), else empty. UI thread.
std::string FetchManifestText(const std::string& address, const StartupLimits& limits, bool trace,
                              std::string* why = nullptr);

// The manifest's detached signature, served at its address with ".p7s"
// appended: true when it is valid for `text` (see
// platform::HasValidDetachedSignature) or, unless `settings` require one,
// when the server answers 404 or 410 (there is none). An invalid signature,
// any other answer, a failed fetch and a body over 64 KiB are always
// refused. UI thread.
// `why`, when given, gets the reason for a refusal, else empty.
bool ManifestSignatureAccepted(const std::string& text, const DownloadSettings& settings,
                               const StartupLimits& limits, std::string* why = nullptr);

// Posts one progress report body to the activity service at `serviceUrl` and
// ignores the answer; a report that cannot be delivered within
// kReportTimeLimitMs is lost. Returns when the request has finished or failed.
void PostRateReport(const std::string& serviceUrl, const std::string& body);

// The file as the size probe finds it on the server.
struct RemoteFile {
  double size = 0;           // -1 when the server announces no length
  std::string etag;          // empty when it sends none
  std::string lastModified;  // likewise
};

class DownloadTask {
 public:
  // The record, created on first use (which must happen on the UI thread
  // before any worker starts) and kept until the process exits.
  static DownloadTask& Instance();

  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  // Install a callback; a null function keeps the one already installed.
  void SetOnStarted(TaskCallback callback);
  void SetOnStopped(TaskCallback callback);
  void SetOnFinished(TaskCallback callback);

  // FetchManifestText from settings.manifestUrl, its signature (see
  // ManifestSignatureAccepted), then ParseManifest; a required signature
  // also requires size= and sha256=. UI thread, before any worker exists;
  // blocks until the server answered or the startup limits ran out.
  bool FetchManifest();
  // Fills url, fileName, expectedSize and expectedSha256 from a manifest
  // text, each from the line after the header that starts with its key;
  // true when url and fileName are non-empty and the size, hash and expiry,
  // when present, are well formed (decimal bytes; 64 hexadecimal digits;
  // YYYY-MM-DDTHH:MM:SSZ). An expiry that has passed sets manifestExpired,
  // clears url and fileName and fails.
  bool ParseManifest(const std::string& text);
  // The manifest's metalink= and metalink-sha256= (see manifest_metalink.cpp):
  // with them, the document is fetched under the startup limits, checked
  // against its hash and the manifest, and kept in `metalink`. True when the
  // manifest names none, or the document agrees with it. UI thread.
  bool LoadMetalink(const std::string& manifestText);

  // The whole download: probe, disk check, resumable transfer, completion.
  // A file that does not match the manifest's size or hash is removed and
  // fetched once more; a second mismatch is shown, and nothing is kept.
  // Download worker thread. False when refused before any handle was created.
  bool Run();
  std::string FinalFilePath() const;  // installDir/fileName
  std::string TempFilePath() const;   // the partial file: the final path + ".tmp"
  // The file is a zip archive, to be unpacked (an extension of zip or ZIP).
  bool IsArchive() const;
  // An archive whose pieces are verified is installed while it downloads.
  bool InstallsWhileDownloading() const;
  // What the server announces for `address`: its size (-1 when it announces
  // none) and validators. False when it cannot be asked or answers with an
  // error; `why`, when given, then says which (the connection's error, the
  // HTTP status).
  bool ProbeRemote(const char* address, RemoteFile& remote, std::string* why = nullptr) const;

  // PostRateReport to settings.activityUrl (see BuildRateReport for the
  // body). UI thread.
  void PushNums(const std::string& body);

  // Handed in once on the UI thread before the window starts; read-only after.
  DownloadSettings settings;

  // Written by the UI thread before the worker starts.
  std::string installDir;
  std::string url;
  std::string fileName;
  double expectedSize = -1;    // from the manifest's size=; -1 when it has none
  std::string expectedSha256;  // from its sha256=, lowercase; empty when it has none
  bool manifestExpired = false;  // the manifest's expires= had passed: nothing of it was taken
  std::string manifestFailure;   // why FetchManifest failed, for the message's reason line
  std::optional<Metalink> metalink;  // the document the manifest vouches for, if it names one
  double diskFree = 0;

  // Shared between the worker and the UI thread; who writes and reads each:
  // the table in download/task_slots.h.
  TransferCounters progress;
  std::atomic<bool> running{false};
  std::atomic<bool> abortRequested{false};

  // What the transfers of the last Run cost, for the benchmark: written by
  // the worker, read once Run has returned.
  struct TransferCost {
    std::uint64_t received = 0;  // bytes taken from the servers, bad pieces included
    int badPieces = 0;
  };
  TransferCost cost;

  // The archive installed while it downloaded, for the completion that
  // follows: written by the worker before onFinished, read by the UI thread
  // after it.
  struct InstallWhileDownloading {
    bool done = false;       // the install ran to its end (without, the archive is unpacked after)
    bool succeeded = false;  // every entry is written
    ExtractFailure failure;  // why not
  };
  InstallWhileDownloading installed;

  TaskCallback onStarted = nullptr;
  TaskCallback onStopped = nullptr;
  TaskCallback onFinished = nullptr;

  StartupLimits startupLimits;

 private:
  DownloadTask();
  static void ShutDownAtExit();

  enum class Attempt { kRefused, kStopped, kFinished, kMismatch };
  // One probe and transfer; Run calls the task's callbacks by its result.
  Attempt DownloadOnce();
  // After a transfer that installed as it went: waits for the install and
  // says what the attempt came to; `good` when the file is whole and its
  // hash matches.
  Attempt EndInstall(StreamInstall& install, TransferEnd end, bool good, const std::string& partPath);
  // A whole file of `fileSize` bytes at the final path that matches the
  // manifest; one that does not is removed.
  bool KeptFileMatches(double fileSize);
};

// The value of `key` in `text`: from its first occurrence at or after `start`
// up to the first character of `terminator` (or the end of the text).
std::string ExtractValue(const std::string& text, const std::string& key,
                         const std::string& terminator, std::size_t start);
