#include "install/entry_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "install/code_page_437.h"
#include "install/entry_extras.h"
#include "install/utf8_text.h"
#include "install/zip_records.h"
#include "platform/text_encoding.h"

namespace {

// "Version made by": its high byte names the system whose attributes the
// external attributes hold; Unix keeps st_mode in their high 16 bits.
constexpr unsigned kHostUnix = 3;
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeRegular = 0100000;
constexpr std::uint32_t kExecuteBits = 0111;

bool IsAsciiText(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The names the methods go by, so that a user can tell which tool made the
// archive; numbers not listed are printed alone.
const char* MethodName(int method) {
  switch (method) {
    case 1: return "Shrink";
    case 2: case 3: case 4: case 5: return "Reduce";
    case 6: return "Implode";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Implode";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 20: case 93: return "zstd";
    case 94: return "MP3";
    case 95: return "xz";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES encryption";
    default: return nullptr;
  }
}

// Why an entry with this method and these flags cannot be unpacked; empty
// when it can be.
std::string UnsupportedReason(int method, std::uint32_t flags) {
  if (!IsSupportedMethod(method)) {
    std::string reason = "unsupported compression method " + std::to_string(method);
    if (const char* name = MethodName(method)) reason += std::string(" (") + name + ")";
    return reason;
  }
  // Without the password the data is noise that may still decode: never try.
  if ((flags & kEncryptedFlag) != 0) return "unsupported encryption";
  return std::string();
}

// A writer that put its sizes and CRC after the data leaves them out of the
// local header, and a zip64 size stands in its extra block behind the
// marker. The local name may differ from the directory's, even in length
// (the data offset counts the local one): the directory's names are the
// ones written.
bool LocalHeaderAgrees(const ZipEntry& entry) {
  const LocalHeaderFields& local = entry.local;
  if (local.method != entry.method) return false;
  if ((local.flags & kDataDescriptorFlag) != 0) return true;
  const auto sizeAgrees = [](std::uint32_t field, std::uint64_t size) {
    return field == kZip64Marker || field == size;
  };
  return local.crc == entry.crc && sizeAgrees(local.compressedSize, entry.compressedSize) &&
         sizeAgrees(local.uncompressedSize, entry.uncompressedSize);
}

// The name of `entry` before decoding, and the flags that go with it: a
// Unicode path block wins, and a name stops at a zero byte, as it would for
// any file system.
void StoredName(const ZipEntry& entry, std::string& rawName, std::uint32_t& flags) {
  rawName = entry.rawName;
  flags = entry.flags;
  ApplyUnicodePath(entry.extra, rawName, flags);
  rawName.resize(std::strlen(rawName.c_str()));
}

}  // namespace

bool IsSupportedMethod(int method) {
  return method == kMethodStored || method == kMethodDeflated || method == kMethodBzip2;
}

void NameEncoding::Consider(const std::string& rawName, std::uint32_t flags) {
  if ((flags & kUtf8NameFlag) != 0 || IsAsciiText(rawName) || IsValidUtf8(rawName)) return;
  std::string ignored;
  if (platform::Gb18030ToUtf8(rawName, ignored)) {
    if (encoding_ == Encoding::kUtf8) encoding_ = Encoding::kGbk;
  } else {
    encoding_ = Encoding::kCodePage437;
  }
}

std::string NameEncoding::Decode(const std::string& rawName, std::uint32_t flags) const {
  if ((flags & kUtf8NameFlag) != 0 || IsAsciiText(rawName) || encoding_ == Encoding::kUtf8) {
    return rawName;
  }
  std::string utf8;
  if (encoding_ == Encoding::kGbk && platform::Gb18030ToUtf8(rawName, utf8)) return utf8;
  return CodePage437ToUtf8(rawName);
}

EntryPath ParseEntryPath(const std::string& utf8Name, bool directory) {
  EntryPath path;
  path.name = utf8Name;
  for (char& c : path.name) {
    if (c == '\\') c = '/';
  }
  if (directory && !path.name.empty() && path.name.back() != '/') path.name += '/';
  const std::string& name = path.name;
  if (!name.empty() && name[0] == '/') path.refused = true;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    path.refused = true;
  }
  path.isDirectory = name.empty() || name.back() == '/';
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string component = name.substr(start, end - start);
    const bool last = end == name.size();
    if (component == "..") path.refused = true;
    if (last && !path.isDirectory) {
      path.leaf = component;
    } else if (!component.empty() && component != ".") {
      path.directories.push_back(component);
    }
    start = end + 1;
  }
  return path;
}

bool HasDosDirectoryAttribute(std::uint32_t versionMadeBy, std::uint32_t externalAttributes) {
  constexpr std::uint32_t kDirectoryAttribute = 0x10;
  switch (versionMadeBy >> 8) {
    case 0:   // MS-DOS and Windows, FAT
    case 10:  // Windows NTFS
    case 11:  // NTFS as Info-ZIP numbers it
    case 14:  // VFAT
      return (externalAttributes & kDirectoryAttribute) != 0;
    default:
      return false;
  }
}

std::uint32_t EntryExecuteBits(const ZipEntry& entry) {
  if ((entry.versionMadeBy >> 8) != kHostUnix) return 0;
  const std::uint32_t mode = entry.externalAttributes >> 16;
  // Some writers leave the type out; a regular file is what the entry becomes.
  const std::uint32_t type = mode & kTypeMask;
  if (type != 0 && type != kTypeRegular) return 0;
  return mode & kExecuteBits;
}

EntryRules::EntryRules(const ZipDirectory& directory, LocalHeaders local)
    : directory_(directory.records.directoryOffset), fileSize_(directory.fileSize) {
  std::string rawName;
  std::uint32_t flags = 0;
  for (const ZipEntry& entry : directory.entries) {
    StoredName(entry, rawName, flags);
    encoding_.Consider(rawName, flags);
    if (entry.dataOffset != 0 || local == LocalHeaders::kLater) headers_.push_back(entry.localHeader);
  }
  std::sort(headers_.begin(), headers_.end());
}

std::uint64_t EntryRules::DataLimit(std::uint64_t localHeader) const {
  std::uint64_t limit = fileSize_;
  const auto next = std::upper_bound(headers_.begin(), headers_.end(), localHeader);
  if (next != headers_.end()) limit = std::min(limit, *next);
  if (directory_ > localHeader) limit = std::min(limit, directory_);
  return limit;
}

std::string EntryRules::DataFault(const ZipEntry& entry) const {
  if (entry.dataOffset == 0) return "no local header";
  if (!LocalHeaderAgrees(entry)) return "a local header that disagrees with the directory";
  if (entry.method != kMethodStored) return std::string();
  if (entry.compressedSize != entry.uncompressedSize) return "stored sizes that disagree";
  const std::uint64_t limit = DataLimit(entry.localHeader);
  if (entry.dataOffset > limit || entry.compressedSize > limit - entry.dataOffset) {
    return "a stored size running past its data";
  }
  return std::string();
}

EntryVerdict EntryRules::Judge(const ZipEntry& entry) const {
  std::string rawName;
  std::uint32_t flags = 0;
  StoredName(entry, rawName, flags);
  EntryVerdict verdict;
  verdict.path = ParseEntryPath(encoding_.Decode(rawName, flags),
                                HasDosDirectoryAttribute(entry.versionMadeBy,
                                                         entry.externalAttributes));
  EntryRefusal& refusal = verdict.refusal;
  if (verdict.path.refused) {
    refusal.kind = EntryRefusal::Kind::kUnsafeName;
    refusal.reason = "a name leaving the destination";
    return verdict;
  }
  if (verdict.path.isDirectory) return verdict;
  refusal.reason = UnsupportedReason(entry.method, entry.flags);
  if (!refusal.reason.empty()) {
    refusal.kind = EntryRefusal::Kind::kUnsupported;
    return verdict;
  }
  refusal.reason = DataFault(entry);
  if (!refusal.reason.empty()) refusal.kind = EntryRefusal::Kind::kDamaged;
  return verdict;
}
