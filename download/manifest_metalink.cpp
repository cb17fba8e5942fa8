// The Metalink document a manifest names: fetched after the manifest, and
// used only when it is the very document the manifest's hash vouches for and
// says what the manifest says of the file.
#include <cctype>
#include <string>

#include "download/download_task.h"
#include "download/metalink.h"
#include "download/manifest_keys.h"
#include "download/sha256.h"
#include "download/startup_request.h"
#include "platform/thread_check.h"

namespace {

constexpr char kHeader[] = "[section]";
constexpr char kAddressKey[] = "metalink=";
constexpr char kHashKey[] = "metalink-sha256=";
// Room for the piece hashes of a file of tens of GiB at 1 MiB pieces.
constexpr std::size_t kMetalinkLimitBytes = 16 * 1024 * 1024;

// The document at `address`, whole and with a success status, within the
// startup limits.
bool FetchMetalinkText(const std::string& address, const StartupLimits& limits, std::string& body) {
  long status = 0;
  std::string error;
  return FetchStartupBody(address, limits, kMetalinkLimitBytes, /*verbose=*/false, body, status, error) &&
         status < 400;
}

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool DownloadTask::LoadMetalink(const std::string& manifestText) {
  platform::ExpectUiThread(__func__);
  metalink.reset();
  const std::size_t headerAt = manifestText.find(kHeader);
  if (headerAt == std::string::npos) return true;
  const std::size_t start = headerAt + sizeof(kHeader) - 1;
  const bool named = FindKeyLine(manifestText, kAddressKey, start) != std::string::npos;
  const bool hashed = FindKeyLine(manifestText, kHashKey, start) != std::string::npos;
  if (!named && !hashed) return true;
  // A document the signed manifest does not vouch for could name any mirror.
  std::string address = KeyLineValue(manifestText, kAddressKey, start);
  // A name alone is served beside the manifest, as the publisher writes it.
  if (!address.empty() && address.find("://") == std::string::npos && address[0] != '/') {
    address = settings.manifestUrl.substr(0, settings.manifestUrl.rfind('/') + 1) + address;
  }
  const std::string vouched = KeyLineValue(manifestText, kHashKey, start);
  Metalink parsed;
  std::string text;
  std::string reason;
  if (address.empty() || vouched.empty() || !FetchMetalinkText(address, startupLimits, text)) return false;
  if (Sha256::HexOf(text) != Lowercase(vouched) || !ParseMetalink(text, parsed, reason)) return false;
  // The document describes this download's file, or it is of no use and a
  // sign that the publisher's files do not belong together.
  if (parsed.fileName != fileName ||
      (expectedSize >= 0 && expectedSize != static_cast<double>(parsed.size)) ||
      (!expectedSha256.empty() && expectedSha256 != parsed.sha256)) {
    return false;
  }
  // The document's hash is vouched for, so what it says of the file is too.
  expectedSize = static_cast<double>(parsed.size);
  expectedSha256 = parsed.sha256;
  metalink = std::move(parsed);
  return true;
}
