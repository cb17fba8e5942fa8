#include <chrono>
#include <memory>
#include <cstdint>
#include <string>
#include <thread>

#include "download/curl_callbacks.h"
#include "download/curl_handles.h"
#include "download/download_task.h"
#include "download/sha256.h"
#include "download/startup_request.h"
#include "download/task_slots.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/open_detached.h"
#include "platform/thread_check.h"

namespace {

constexpr char kProbeFailedMessage[] = "获取文件失败，请前往官网手动下载";
constexpr char kDiskFullMessage[] = "磁盘容量不足";
constexpr char kMismatchMessage[] = "文件校验失败，请前往官网手动下载";
constexpr int kAttemptsOnMismatch = 2;

// libcurl's default 16 KiB receive buffer costs a third of the throughput on a
// fast link; and stdio's default buffer turns every 16 KiB callback into two
// write() calls, so the partial file gets a buffer of its own. Measured on
// loopback: 256 KiB writes beat both 64 KiB and 1 MiB ones, whose copy into the
// page cache no longer comes from the processor's cache.
constexpr long kReceiveBufferBytes = 512 * 1024;
constexpr std::size_t kFileBufferBytes = 256 * 1024;

// The open partial file with the stdio buffer it writes through. The buffer
// must outlive the stream, hence the member order.
class PartFile {
 public:
  // Appending keeps what an earlier attempt stored; writing starts the file
  // over. Only a file of the user's own is written: the install directory may
  // lie in one others share, and a link or a file of theirs under the partial
  // file's name is refused, which ends the transfer as stopped.
  bool Open(const std::string& path, bool startOver) {
    Close();
    file_ = startOver ? platform::OpenOwnFileForWrite(path) : platform::OpenOwnFileForAppend(path);
    if (!file_) return false;
    if (!buffer_) buffer_.reset(new char[kFileBufferBytes]);
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kFileBufferBytes);
    g_partFile = file_.get();
    return true;
  }
  void Close() {
    file_.reset();
    g_partFile = nullptr;
  }
  ~PartFile() { Close(); }
  std::FILE* get() const { return file_.get(); }

 private:
  std::unique_ptr<char[]> buffer_;
  platform::FileHandle file_;
};

bool SetTransferOptions(CURL* easy) {
  return curl_easy_setopt(easy, CURLOPT_URL, DownloadTask::Instance().url.c_str()) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToPartFile) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnTransferProgress) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_XFERINFODATA, easy) == CURLE_OK &&
         // An error answer is not the file: without this its page would be
         // appended to the partial file.
         curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes) == CURLE_OK;
}

// Drives the transfer until libcurl has no running transfer left and returns
// its result. Waits for socket activity a second at a time; from the second
// idle wait in a row on, it also sleeps, so a stalled server costs no CPU.
CURLcode DriveTransfer(CURLM* multi) {
  int runningCount = 0;
  curl_multi_perform(multi, &runningCount);
  int idleWaits = 0;
  while (runningCount != 0) {
    int active = 0;
    if (curl_multi_wait(multi, nullptr, 0, 1000, &active) != CURLM_OK) break;
    if (active == 0) {
      if (++idleWaits > 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else {
      idleWaits = 0;
    }
    curl_multi_perform(multi, &runningCount);
  }
  CURLcode result = CURLE_OK;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  return result;
}

// The bytes of the partial file; 0 when there is none, or none that Open
// would write to.
double PartFileSize(const std::string& path) {
  std::uint64_t size = 0;
  if (!platform::GetOwnFileSize64(path, size)) return 0;
  return static_cast<double>(size);
}

}  // namespace

std::string DownloadTask::FinalFilePath() const {
  return installDir + platform::kPathSeparator + fileName;
}

std::string DownloadTask::TempFilePath() const { return FinalFilePath() + ".tmp"; }

bool DownloadTask::ProbeRemoteSize(const char* address, double& size) const {
  size = 0;
  CurlEasy easy(curl_easy_init());
  if (!easy) return false;
  CURL* handle = easy.get();
  if (curl_easy_setopt(handle, CURLOPT_URL, address) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_HEADER, 1L) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody) != CURLE_OK ||
      !SetStartupRequestOptions(handle, startupLimits)) {
    return false;
  }
  if (curl_easy_perform(handle) != CURLE_OK) return false;
  // A 404 or 500 page announces its own length, not the file's.
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status >= 400) {
    return false;
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return false;
  }
  size = static_cast<double>(length);
  return true;
}

bool DownloadTask::KeptFileMatches(double fileSize) {
  const std::string path = FinalFilePath();
  std::uint64_t keptSize = 0;
  if (fileSize <= 0 || !platform::GetOwnFileSize64(path, keptSize) || static_cast<double>(keptSize) != fileSize) {
    return false;
  }
  if (expectedSha256.empty()) return true;
  Sha256 hash;
  if (hash.UpdateFromFile(path, keptSize) && hash.Hex() == expectedSha256) return true;
  // Not the publisher's file: it must neither be installed nor stay around.
  platform::RemoveFile(path);
  return false;
}

DownloadTask::Attempt DownloadTask::DownloadOnce() {
  double fileSize = 0;
  if (!ProbeRemoteSize(url.c_str(), fileSize)) {
    platform::ShowMessage(kProbeFailedMessage);
    platform::OpenDetached(settings.openCommand, settings.siteUrl, std::string());
    return Attempt::kRefused;
  }
  const std::string partPath = TempFilePath();
  if (expectedSize >= 0 && fileSize != expectedSize) {
    platform::RemoveFile(partPath);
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
  if (fileSize > diskFree) {
    platform::ShowMessage(kDiskFullMessage);
    return Attempt::kRefused;
  }
  const double partSize = PartFileSize(partPath);
  // A partial file longer than the file can never complete; keeping it would
  // block every later attempt, so the download starts over.
  bool startOver = fileSize >= 0 && partSize > fileSize;
  // The hash covers the whole file: what an earlier attempt stored is read
  // once, the rest as it is written.
  std::unique_ptr<Sha256> hash;
  if (!expectedSha256.empty()) {
    hash = std::make_unique<Sha256>();
    if (!startOver && partSize > 0 && !hash->UpdateFromFile(partPath, static_cast<std::uint64_t>(partSize))) {
      startOver = true;
      hash->Reset();
    }
  }
  const double resumeFrom = startOver ? 0 : partSize;
  // What is started over counts as nothing on disk, or the window would show
  // more than the file and report it complete early.
  progress.Begin(fileSize, resumeFrom);

  CurlEasy easy(curl_easy_init());
  CurlMulti multi(curl_multi_init());
  if (!easy || !multi) return Attempt::kRefused;
  g_easyHandle = easy.get();
  g_multiHandle = multi.get();

  if (SetTransferOptions(easy.get())) {
    if (resumeFrom > 0) {
      curl_easy_setopt(easy.get(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumeFrom));
    }
    PartFile part;
    PartSink sink;
    sink.hash = hash.get();
    if (part.Open(partPath, startOver)) {
      sink.file = part.get();
      curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
      curl_multi_add_handle(multi.get(), easy.get());
      abortRequested = false;
      running = true;
      if (onStarted != nullptr) onStarted();

      // Servers that ignore the range answer 200 with the whole file; libcurl
      // refuses that before writing a byte. The whole file is then what we get,
      // so the partial file starts over and the same transfer fetches it all.
      if (DriveTransfer(multi.get()) == CURLE_RANGE_ERROR && !abortRequested &&
          part.Open(partPath, true)) {
        progress.Begin(fileSize, 0);
        if (hash != nullptr) hash->Reset();
        sink.file = part.get();
        curl_multi_remove_handle(multi.get(), easy.get());
        curl_easy_setopt(easy.get(), CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
        curl_multi_add_handle(multi.get(), easy.get());
        DriveTransfer(multi.get());
      }
    }
  }

  curl_multi_remove_handle(multi.get(), easy.get());
  easy.reset();
  g_easyHandle = nullptr;
  running = false;
  multi.reset();
  g_multiHandle = nullptr;

  const double storedSize = PartFileSize(partPath);
  progress.End(storedSize);
  if (storedSize != fileSize) return Attempt::kStopped;
  if (hash != nullptr && hash->Hex() != expectedSha256) {
    // Not the publisher's file (a changed mirror, a meddling proxy, or a
    // partial file from another version): nothing of it may be kept.
    platform::RemoveFile(partPath);
    return Attempt::kMismatch;
  }
  // The rename replaces a final file left from an earlier download in one step.
  // When it fails the whole file stays under its partial name: reporting that
  // as finished would hand completion a file that is not there, and the next
  // attempt finds the partial file complete and renames it then.
  return platform::RenameReplacing(partPath, FinalFilePath()) ? Attempt::kFinished : Attempt::kStopped;
}

bool DownloadTask::Run() {
  platform::ExpectWorkerThread(__func__);
  if (g_easyHandle.load() != nullptr || g_partFile.load() != nullptr || url.empty() ||
      fileName.empty()) {
    return false;
  }
  // A mismatch may be a passing fault (a mirror caught mid-update), so the
  // file is fetched once more; a second one is not.
  for (int attempt = 1;; ++attempt) {
    const Attempt result = DownloadOnce();
    if (result == Attempt::kRefused) return false;
    if (result == Attempt::kMismatch && attempt < kAttemptsOnMismatch) continue;
    if (result == Attempt::kMismatch) platform::ShowMessage(kMismatchMessage);
    if (result == Attempt::kFinished) {
      if (onFinished != nullptr) onFinished();
    } else if (onStopped != nullptr) {
      onStopped();
    }
    return true;
  }
}
