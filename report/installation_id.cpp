#include "report/installation_id.h"

#include <cstdio>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/guid.h"

namespace {

constexpr std::size_t kUidReadLimit = 127;

// The system's GUID text: third group lowercase, every other group uppercase.
std::string FormatUid(const platform::Guid& guid) {
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2),
                static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2],
                guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return text;
}

// Reads the stored identifier. False when there is no readable file of the
// user's own: the current directory may be one others share, and a "dare"
// of theirs (or a link of theirs to any file) is neither read nor written, so
// every run then uses a fresh identifier. A directory of that name must count
// as unreadable too rather than as an empty identifier.
bool ReadStoredUid(const std::string& path, std::string& uid) {
  platform::FileHandle file = platform::OpenOwnFileForRead(path);
  if (!file) return false;
  char buffer[kUidReadLimit + 1] = {};
  std::fread(buffer, 1, kUidReadLimit, file.get());
  if (std::ferror(file.get())) return false;
  uid = MaskUidText(buffer);
  return true;
}

}  // namespace

std::string MaskUidText(const std::string& text) {
  std::string masked = text;
  for (char& byte : masked) byte = static_cast<char>(static_cast<unsigned char>(byte) ^ kUidFileMask);
  return masked;
}

namespace {

// The folders above `path` that are missing, from the top; results are not
// examined, as the write tells.
void MakeFoldersAbove(const std::string& path) {
  for (std::size_t at = path.find(platform::kPathSeparator, 1); at != std::string::npos;
       at = path.find(platform::kPathSeparator, at + 1)) {
    platform::MakeDirectory(path.substr(0, at));
  }
}

bool StoreUid(const std::string& path, const std::string& uid) {
  MakeFoldersAbove(path);
  platform::FileHandle file = platform::OpenOwnFileForWrite(path);
  if (!file) return false;
  const std::string stored = MaskUidText(uid);
  return std::fwrite(stored.data(), 1, stored.size(), file.get()) == stored.size() &&
         std::fflush(file.get()) == 0;
}

}  // namespace

std::string LoadOrCreateUid(const std::string& path, const std::string& oldPath) {
  std::string uid;
  if (ReadStoredUid(path, uid)) return uid;
  // Kept where an older version started: the same installation goes on.
  if (!oldPath.empty() && ReadStoredUid(oldPath, uid)) {
    if (StoreUid(path, uid)) platform::RemoveFile(oldPath);
    return uid;
  }

  platform::Guid guid;
  if (!platform::CreateGuid(guid)) return std::string();
  uid = FormatUid(guid);
  StoreUid(path, uid);
  return uid;
}
