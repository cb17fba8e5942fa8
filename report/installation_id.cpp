#include "report/installation_id.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/guid.h"

namespace {

constexpr char kUidFileName[] = "dare";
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
bool ReadStoredUid(std::string& uid) {
  platform::FileHandle file = platform::OpenOwnFileForRead(kUidFileName);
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

std::string LoadOrCreateUid() {
  std::string uid;
  if (ReadStoredUid(uid)) return uid;

  platform::Guid guid;
  if (!platform::CreateGuid(guid)) return std::string();
  uid = FormatUid(guid);

  platform::FileHandle file = platform::OpenOwnFileForWrite(kUidFileName);
  if (!file) return uid;
  const std::string stored = MaskUidText(uid);
  std::fwrite(stored.data(), 1, stored.size(), file.get());
  return uid;
}
