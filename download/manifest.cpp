#include <string>

#include "download/curl_callbacks.h"
#include "download/curl_handles.h"
#include "download/download_task.h"
#include "download/startup_request.h"
#include "download/task_slots.h"
#include "platform/thread_check.h"

namespace {

constexpr char kHeader[] = "[section]";

// The name is joined to the install directory, so a server must not be able to
// steer the write elsewhere with separators or dot names.
bool IsPlainFileName(const std::string& name) {
  return name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::string ExtractValue(const std::string& text, const std::string& key,
                         const std::string& terminator, std::size_t start) {
  if (text.empty() || key.empty() || start > text.size()) return std::string();
  const std::size_t keyAt = text.find(key, start);
  if (keyAt == std::string::npos) return std::string();
  const std::size_t begin = keyAt + key.size();
  const std::size_t end =
      terminator.empty() ? std::string::npos : text.find_first_of(terminator, begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool DownloadTask::ParseManifest(const std::string& text) {
  if (text.empty()) return false;
  const std::size_t headerAt = text.find(kHeader);
  if (headerAt != std::string::npos) {
    const std::size_t start = headerAt + sizeof(kHeader) - 1;
    url = ExtractValue(text, "url=", "\r\n", start);
    fileName = ExtractValue(text, "file=", "\r\n", start);
    if (!IsPlainFileName(fileName)) fileName.clear();
  }
  return !url.empty() && !fileName.empty();
}

std::string FetchManifestText(const std::string& address, const StartupLimits& limits, bool trace) {
  platform::ExpectUiThread(__func__);
  std::string body;
  CurlEasy easy(curl_easy_init());
  if (!easy) return body;
  g_easyHandle = easy.get();
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_VERBOSE, trace ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteToString);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  SetStartupRequestOptions(handle, limits);
  curl_easy_perform(handle);
  easy.reset();
  g_easyHandle = nullptr;
  return body;
}

bool DownloadTask::FetchManifest() {
  return ParseManifest(FetchManifestText(settings.manifestUrl, startupLimits, settings.traceManifestFetch));
}
