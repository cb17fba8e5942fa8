/*
 * Asks the shell for the user's local application data folder; the path stays empty when the call
 * fails.
 */
#include "platform/user_data.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/wide_text.h"

namespace platform {

std::string UserDataDirectory() {
  PWSTR folder = nullptr;
  std::string path;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) path = Utf8(folder);
  ::CoTaskMemFree(folder);
  return path;
}

}  // namespace platform
