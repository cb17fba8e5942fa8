#include <cctype>
#include <ctime>
#include <string>

#include "download/decimal.h"
#include "download/download_task.h"
#include "download/manifest_keys.h"
#include "download/startup_request.h"
#include "download/utc_time.h"
#include "platform/detached_signature.h"
#include "platform/thread_check.h"

namespace {

constexpr char kHeader[] = "[section]";
// A manifest is a few lines; anything larger is not one.
constexpr std::size_t kManifestLimitBytes = 64 * 1024;
// Where the publisher's signature of the manifest is served, and its bound:
// a CMS signature with a certificate chain is a few KiB.
constexpr char kSignatureSuffix[] = ".p7s";
constexpr std::size_t kSignatureLimitBytes = 64 * 1024;

// The name is joined to the install directory, so a server must not be able to
// steer the write elsewhere with separators or dot names.
bool IsPlainFileName(const std::string& name) {
  return name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Decimal bytes, at most what 64 bits hold.
bool ParseSize(const std::string& text, double& size) {
  std::uint64_t bytes = 0;
  if (!ParseDecimal(text, bytes)) return false;
  size = static_cast<double>(bytes);
  return true;
}

// 64 hexadecimal digits in either case, kept in lowercase.
bool ParseSha256(const std::string& text, std::string& sha256) {
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  sha256 = text;
  for (char& digit : sha256) digit = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
  return true;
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
  expectedSize = -1;
  expectedSha256.clear();
  manifestExpired = false;
  if (text.empty()) return false;
  const std::size_t headerAt = text.find(kHeader);
  bool checksWellFormed = true;
  if (headerAt != std::string::npos) {
    const std::size_t start = headerAt + sizeof(kHeader) - 1;
    url = KeyLineValue(text, "url=", start);
    fileName = KeyLineValue(text, "file=", start);
    if (!IsPlainFileName(fileName)) fileName.clear();
    // Optional, for servers that do not send them yet; present but garbled,
    // they would check nothing, so the manifest fails.
    if (FindKeyLine(text, "size=", start) != std::string::npos) {
      checksWellFormed = ParseSize(KeyLineValue(text, "size=", start), expectedSize);
    }
    if (FindKeyLine(text, "sha256=", start) != std::string::npos) {
      checksWellFormed = ParseSha256(KeyLineValue(text, "sha256=", start), expectedSha256) && checksWellFormed;
    }
    // An old signed manifest and its archive must not be replayable for
    // ever: past this time nothing of it is used.
    if (FindKeyLine(text, "expires=", start) != std::string::npos) {
      long long expires = 0;
      if (!ParseUtcTime(KeyLineValue(text, "expires=", start), expires)) {
        checksWellFormed = false;
      } else if (static_cast<long long>(std::time(nullptr)) >= expires) {
        manifestExpired = true;
        url.clear();
        fileName.clear();
      }
    }
  }
  return !url.empty() && !fileName.empty() && checksWellFormed;
}

namespace {

// What an answer with `status` says, for a reason line.
std::string StatusText(long status) { return "the server answered HTTP " + std::to_string(status); }

}  // namespace

std::string FetchManifestText(const std::string& address, const StartupLimits& limits, bool trace,
                              std::string* why) {
  platform::ExpectUiThread(__func__);
  std::string body;
  long status = 0;
  std::string error;
  // Whatever came is parsed, as it always was: a page that is no manifest fails there.
  FetchStartupBody(address, limits, kManifestLimitBytes, trace, body, status, error);
  if (why != nullptr) *why = !error.empty() ? error : status >= 400 ? StatusText(status) : std::string();
  return body;
}

bool ManifestSignatureAccepted(const std::string& text, const DownloadSettings& settings,
                               const StartupLimits& limits, std::string* why) {
  std::string signature;
  long status = 0;
  std::string error;
  std::string reason;
  const std::string address = settings.manifestUrl + kSignatureSuffix;
  const bool whole =
      FetchStartupBody(address, limits, kSignatureLimitBytes, /*verbose=*/false, signature, status, error);
  bool accepted = false;
  // Only a server that says there is none means "no signature". A broken
  // answer, another error or a body too large could be an attacker hiding
  // one, so they count as a bad signature whatever the mode.
  if (whole && (status == 404 || status == 410)) {
    accepted = !settings.manifestSignatureRequired;
    reason = "no signature at " + address + ", and this build requires one";
  } else if (!whole || status != 200) {
    reason = "the signature " + address + " could not be fetched: " + (!error.empty() ? error : StatusText(status));
  } else {
    const platform::SignatureCheck check =
        platform::CheckDetachedSignature(text, signature, settings.trustedCerts);
    accepted = check == platform::SignatureCheck::kValid;
    reason = "the signature " + address + " was refused: " + platform::ToString(check);
  }
  if (why != nullptr) *why = accepted ? std::string() : reason;
  return accepted;
}

bool DownloadTask::FetchManifest() {
  manifestExpired = false;
  manifestFailure.clear();
  std::string why;
  const std::string text =
      FetchManifestText(settings.manifestUrl, startupLimits, settings.traceManifestFetch, &why);
  if (text.empty()) {
    manifestFailure = why.empty() ? "the manifest is empty" : why;
    return false;
  }
  // Nothing of a manifest whose signature fails is used, not even its address.
  if (!ManifestSignatureAccepted(text, settings, startupLimits, &manifestFailure)) {
    // An error page has no signature either; its status is the news.
    if (!why.empty()) manifestFailure = why;
    return false;
  }
  if (!ParseManifest(text)) {
    manifestFailure = !why.empty() ? why
                                   : manifestExpired ? "its expires= time has passed"
                                                     : "it names no file (url= and file=), or its size=, "
                                                       "sha256= or expires= is malformed";
    return false;
  }
  if (!LoadMetalink(text)) {
    manifestFailure = "the Metalink it names could not be fetched, or does not match it";
    return false;
  }
  // A signature over a manifest without the hash vouches for nothing that
  // gets installed; a Metalink it vouches for may give the size and hash.
  if (settings.manifestSignatureRequired && (expectedSize < 0 || expectedSha256.empty())) {
    url.clear();
    fileName.clear();
    manifestFailure = "it carries no size= and sha256=, which a signed manifest must";
    return false;
  }
  return true;
}
