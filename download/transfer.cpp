#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/chosen_directory.h"
#include "download/curl_callbacks.h"
#include "download/curl_handles.h"
#include "download/download_task.h"
#include "download/piece_record.h"
#include "download/piece_transfer.h"
#include "download/prefix_hash.h"
#include "download/range_answer.h"
#include "download/sha256.h"
#include "download/startup_request.h"
#include "download/task_slots.h"
#include "install/extract_display.h"
#include "install/stream_install.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/open_detached.h"
#include "platform/thread_check.h"
#include "platform/translation.h"

namespace {

constexpr char kProbeFailedMessage[] = N_("获取文件失败，请前往官网手动下载");
constexpr char kDiskFullMessage[] = N_("磁盘容量不足");
constexpr char kMismatchMessage[] = N_("文件校验失败，请前往官网手动下载");
constexpr int kAttemptsOnMismatch = 2;
// How far the transfer may run ahead of the entries being installed: enough
// for every connection to have a request under way.
constexpr std::uint64_t kInstallWindow = 64 * 1024 * 1024;

std::size_t TakeProbeHeader(char* data, std::size_t size, std::size_t count, void* headers) {
  static_cast<AnswerHeaders*>(headers)->Take(data, size * count);
  return size * count;
}

// The bytes of the partial file; 0 when there is none, or none that the
// transfer would write to.
std::uint64_t PartFileSize(const std::string& path) {
  std::uint64_t size = 0;
  return platform::GetOwnFileSize64(path, size) ? size : 0;
}

// What of the partial file at `partPath` still belongs to the file the probe
// found, into `record`; false when the partial file must start over.
bool KeptPieces(const std::string& partPath, const RemoteFile& remote, PieceRecord& record) {
  const std::uint64_t partSize = PartFileSize(partPath);
  record = PieceRecord();
  if (remote.size < 0) {
    // Without a length there are no pieces: it resumes from its size.
    record.total = kUnknownTotal;
    record.written.Add(0, partSize);
    return true;
  }
  const auto total = static_cast<std::uint64_t>(remote.size);
  record.total = total;
  record.etag = remote.etag;
  record.lastModified = remote.lastModified;
  PieceRecord kept;
  switch (LoadPieceRecord(partPath, kept)) {
    case RecordRead::kRead:
      // Another size or other validators: the pieces are of another version.
      if (kept.total != total || ValidatorDiffers(kept.etag, remote.etag) ||
          ValidatorDiffers(kept.lastModified, remote.lastModified)) {
        return false;
      }
      kept.written.ClipTo(std::min(partSize, total));
      kept.synced.ClipTo(std::min(partSize, total));
      record = kept;
      return true;
    case RecordRead::kNone:
      // Written from its start, as every partial file was before records: a
      // partial file longer than the file can never complete.
      if (partSize > total) return false;
      record.written.Add(0, partSize);
      return true;
    case RecordRead::kUnreadable:
      break;
  }
  // Which of its bytes are written cannot be told.
  return false;
}

// What is installed is what is on disk: before a download is thrown away for
// its hash, the file itself is read once more, so that no slip of the running
// hash can cost a player a good download of many gigabytes.
bool FileHashMatches(const std::string& path, std::uint64_t size, const std::string& expected) {
  Sha256 hash;
  return hash.UpdateFromFile(path, size) && hash.Hex() == expected;
}

// The install's progress sink: what the pass writes counts with the download.
void OnInstallProgress(const char* outputPath, int bytes) {
  DownloadTask::Instance().progress.Installed(outputPath, bytes);
}

void ForgetPartialFile(const std::string& partPath) {
  platform::RemoveFile(partPath);
  RemovePieceRecord(partPath);
}

}  // namespace

std::string DownloadTask::FinalFilePath() const {
  return installDir + platform::kPathSeparator + fileName;
}

std::string DownloadTask::TempFilePath() const { return FinalFilePath() + ".tmp"; }

bool DownloadTask::IsArchive() const {
  const std::size_t dot = fileName.rfind('.');
  // Case matters: Zip takes neither path.
  return dot != std::string::npos && (fileName.compare(dot + 1, std::string::npos, "zip") == 0 ||
                                       fileName.compare(dot + 1, std::string::npos, "ZIP") == 0);
}

bool DownloadTask::InstallsWhileDownloading() const {
  return IsArchive() && metalink && metalink->pieceLength > 0 && !metalink->pieceSha256.empty();
}

bool DownloadTask::ProbeRemote(const char* address, RemoteFile& remote, std::string* why) const {
  remote = RemoteFile();
  std::string ignored;
  std::string& reason = why != nullptr ? *why : ignored;
  reason = "no request could be made";
  CurlEasy easy(curl_easy_init());
  if (!easy) return false;
  CURL* handle = easy.get();
  AnswerHeaders headers;
  if (curl_easy_setopt(handle, CURLOPT_URL, address) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &TakeProbeHeader) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headers) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody) != CURLE_OK ||
      !SetStartupRequestOptions(handle, startupLimits)) {
    return false;
  }
  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK) {
    reason = curl_easy_strerror(result);
    return false;
  }
  // A 404 or 500 page announces its own length, not the file's.
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status >= 400) {
    reason = "the server answered HTTP " + std::to_string(status);
    return false;
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return false;
  }
  remote.size = static_cast<double>(length);
  remote.etag = headers.etag;
  remote.lastModified = headers.lastModified;
  reason.clear();
  return true;
}

bool DownloadTask::KeptFileMatches(double fileSize) {
  const std::string path = FinalFilePath();
  std::uint64_t keptSize = 0;
  if (fileSize <= 0 || !platform::GetOwnFileSize64(path, keptSize) || static_cast<double>(keptSize) != fileSize) {
    return false;
  }
  if (expectedSha256.empty() || FileHashMatches(path, keptSize, expectedSha256)) return true;
  // Not the publisher's file: it must neither be installed nor stay around.
  platform::RemoveFile(path);
  return false;
}

DownloadTask::Attempt DownloadTask::DownloadOnce() {
  // With piece hashes, every address of the Metalink serves the file, and
  // any one that answers with its size tells the transfer what to expect.
  std::vector<std::string> sources{url};
  if (metalink && !metalink->pieceSha256.empty()) {
    for (const MetalinkMirror& mirror : metalink->mirrors) {
      if (std::find(sources.begin(), sources.end(), mirror.url) == sources.end()) sources.push_back(mirror.url);
    }
  }
  RemoteFile remote;
  std::string why;
  bool answered = ProbeRemote(url.c_str(), remote, &why);
  for (std::size_t i = 1; i < sources.size() && !(answered && remote.size == expectedSize); ++i) {
    RemoteFile other;
    if (ProbeRemote(sources[i].c_str(), other) && other.size == expectedSize) {
      remote = other;
      answered = true;
    }
  }
  // Each address has validators of its own, learnt by the transfer: those of
  // whichever answered here say nothing of the others.
  if (sources.size() > 1) remote.etag = remote.lastModified = std::string();
  if (!answered) {
    platform::ShowMessage(platform::Translated(kProbeFailedMessage), url + ": " + why);
    if (settings.openSiteOnFailure) platform::OpenDetached(settings.openCommand, settings.siteUrl, std::string());
    return Attempt::kRefused;
  }
  const double fileSize = remote.size;
  const std::string partPath = TempFilePath();
  if (expectedSize >= 0 && fileSize != expectedSize) {
    platform::RemoveFile(partPath);
    RemovePieceRecord(partPath);
    return Attempt::kMismatch;
  }
  // A whole file kept from an earlier run (an archive whose unpacking failed
  // on a full disk or a file in the way, an installer not yet run) is handed
  // on as it is: downloading it again would change nothing.
  if (KeptFileMatches(fileSize)) {
    progress.Begin(fileSize, fileSize);
    if (onStarted != nullptr) onStarted();
    return Attempt::kFinished;
  }
  // Installed as it arrives, the archive needs little more room than the
  // game, which its directory tells once it is in.
  const bool streaming = InstallsWhileDownloading();
  if (!streaming && fileSize > diskFree) {
    platform::ShowMessage(platform::Translated(kDiskFullMessage));
    return Attempt::kRefused;
  }

  PieceRecord record;
  bool startOver = !KeptPieces(partPath, remote, record);
  // The hash covers the whole file: what an earlier attempt stored is read
  // back, the rest as it is written.
  std::unique_ptr<PrefixHash> hash;
  if (!expectedSha256.empty()) hash = std::make_unique<PrefixHash>();
  // Pieces given back can be gone past only by an install that goes on where
  // the last one stopped, with the hash as it stood then.
  if (!startOver && !record.released.Empty() &&
      (!streaming || (hash != nullptr && !hash->RestoreState(record.hashState)))) {
    startOver = true;
    record.written.Clear();
    record.synced.Clear();
    record.released.Clear();
    record.hashState.clear();
  }
  // What is started over counts as nothing on disk, or the window would show
  // more than the file and report it complete early.
  progress.Begin(fileSize, static_cast<double>(record.written.Covered()));
  // Only a file of the user's own is written: the install directory may lie
  // in one others share, and a link or a file of theirs under the partial
  // file's name is refused, which ends the transfer as stopped.
  platform::FileHandle part = platform::OpenOwnFileForUpdate(partPath);
  if (!part) return Attempt::kStopped;
  // The record forgets the old pieces before the file loses them, so that a
  // kill in between leaves nothing recorded that is not there.
  if (startOver && (record.total == kUnknownTotal || SavePieceRecord(partPath, record))) {
    platform::SetFileSize(part.get(), 0);
  }

  PieceTransferInput input;
  input.url = url;
  input.partPath = partPath;
  input.partFile = part.get();
  input.record = record;
  input.hash = hash.get();
  if (metalink) {
    input.pieceLength = metalink->pieceLength;
    input.pieceSha256 = metalink->pieceSha256;
  }
  input.mirrors.assign(sources.begin() + 1, sources.end());
  input.connections = settings.connections;
  input.connectionsPerSource = settings.connectionsPerSource;
  input.retry = settings.retry;
  input.progress = &progress;
  input.abortRequested = &abortRequested;
  std::unique_ptr<StreamInstall> install;
  if (streaming) {
    StreamInstallInput in;
    in.archivePath = partPath;
    in.total = record.total;
    in.pieceLength = metalink->pieceLength;
    in.hashed = hash != nullptr;
    // The transfer gives bytes back only with the hash's state saved beside them.
    in.releases = hash == nullptr || !hash->SaveState().empty();
    in.window = kInstallWindow;
    in.freeSpace = [directory = installDir] { return FreeSpaceFor(directory); };
    in.gameSize = [this](std::uint64_t bytes) { progress.BeginInstall(static_cast<double>(bytes)); };
    install = std::make_unique<StreamInstall>(std::move(in));
    input.watcher = install.get();
    g_extractProgress = &OnInstallProgress;
  }
  PieceTransfer transfer(input);
  if (!transfer.Prepare()) return Attempt::kStopped;
  TransferEnd end = TransferEnd::kGaveUp;
  {
    HeldTransferSlots slots(transfer.multiHandle(), transfer.firstEasyHandle(), part.get(), running,
                            abortRequested);
    if (onStarted != nullptr) onStarted();
    end = transfer.Run();
  }
  cost.received += transfer.received();
  cost.badPieces += transfer.badPieces();

  const PieceRecord& kept = transfer.record();
  const bool complete = end == TransferEnd::kComplete;
  // A partial file that was longer than the file keeps no tail past it.
  if (complete) platform::SetFileSize(part.get(), kept.total);
  part.reset();
  progress.End(static_cast<double>(kept.total == kUnknownTotal ? PartFileSize(partPath) : kept.written.Covered()));
  // What is kept stays for the next Start, once there is room.
  if (end == TransferEnd::kDiskError && transfer.diskFull()) {
    platform::ShowMessage(platform::Translated(kDiskFullMessage));
  }
  // What was given back cannot be read again: the running hash is all there is.
  const bool hashMatches =
      complete && (hash == nullptr || (hash->hashedTo() == kept.total && hash->Hex() == expectedSha256) ||
                   (kept.released.Empty() && FileHashMatches(partPath, kept.total, expectedSha256)));
  if (install != nullptr) {
    const Attempt result = EndInstall(*install, end, hashMatches, partPath);
    g_extractProgress = nullptr;
    if (result != Attempt::kFinished || installed.done) return result;
  }
  if (end == TransferEnd::kChanged) {
    // The server's file was replaced under the transfer: what is kept is of
    // the old one, and the new one is probed and fetched afresh.
    ForgetPartialFile(partPath);
    return Attempt::kMismatch;
  }
  if (!complete) return Attempt::kStopped;
  if (!hashMatches) {
    // Not the publisher's file (a changed mirror, a meddling proxy, or a
    // partial file from another version): nothing of it may be kept.
    ForgetPartialFile(partPath);
    return Attempt::kMismatch;
  }
  RemovePieceRecord(partPath);
  // The rename replaces a final file left from an earlier download in one step.
  // When it fails the whole file stays under its partial name: reporting that
  // as finished would hand completion a file that is not there, and the next
  // attempt finds the partial file complete and renames it then.
  return platform::RenameReplacing(partPath, FinalFilePath()) ? Attempt::kFinished : Attempt::kStopped;
}

DownloadTask::Attempt DownloadTask::EndInstall(StreamInstall& install, TransferEnd end, bool good,
                                               const std::string& partPath) {
  // A pass waiting for bytes gives up unless the file is whole and the publisher's.
  install.TransferEnded(good);
  ExtractFailure failure;
  const StreamInstall::Outcome outcome = install.Finish(failure);
  const bool complete = end == TransferEnd::kComplete;
  if (end == TransferEnd::kChanged || (complete && !good)) {
    // Not the publisher's file: nothing made of it may stay.
    if (outcome != StreamInstall::Outcome::kFellBack) install.RemoveInstalled();
    ForgetPartialFile(partPath);
    return Attempt::kMismatch;
  }
  switch (outcome) {
    case StreamInstall::Outcome::kInstalled:
      if (!complete) return Attempt::kStopped;
      ForgetPartialFile(partPath);
      installed = InstallWhileDownloading{true, true, ExtractFailure()};
      return Attempt::kFinished;
    case StreamInstall::Outcome::kFailed:
      // As after unpacking: a damaged archive goes, one that did not fit or
      // could not be written stays for the next Start to go on with.
      if (failure.kind == ExtractFailure::Kind::kDamaged) ForgetPartialFile(partPath);
      installed = InstallWhileDownloading{true, false, failure};
      return Attempt::kFinished;
    case StreamInstall::Outcome::kFellBack:
      // Unpacked after the download, as any archive without pieces.
      return complete ? Attempt::kFinished : Attempt::kStopped;
    case StreamInstall::Outcome::kStopped:
      break;
  }
  return Attempt::kStopped;
}

bool DownloadTask::Run() {
  platform::ExpectWorkerThread(__func__);
  if (TransferSlotsTaken() || url.empty() || fileName.empty()) {
    return false;
  }
  cost = TransferCost();
  installed = InstallWhileDownloading();
  // A mismatch may be a passing fault (a mirror caught mid-update), so the
  // file is fetched once more; a second one is not.
  for (int attempt = 1;; ++attempt) {
    const Attempt result = DownloadOnce();
    if (result == Attempt::kRefused) return false;
    if (result == Attempt::kMismatch && attempt < kAttemptsOnMismatch) continue;
    if (result == Attempt::kMismatch) platform::ShowMessage(platform::Translated(kMismatchMessage));
    if (result == Attempt::kFinished) {
      if (onFinished != nullptr) onFinished();
    } else if (onStopped != nullptr) {
      onStopped();
    }
    return true;
  }
}
