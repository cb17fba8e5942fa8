#include "platform/desktop_shortcut.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "platform/win32/com_scope.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Control characters have no place in a shortcut, and no Windows path holds
// a quote, the one character the arguments' quoting could not carry.
bool IsPlainText(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '"') return false;
  }
  return true;
}

}  // namespace

// The desktop folder of the user, as Explorer shows it.
bool FindDesktopDirectory(std::string& dir) {
  wchar_t path[MAX_PATH];
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path))) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  dir = Utf8(path);
  return true;
}

bool ShortcutsReadProgramIcons() { return true; }

// A shell link: Windows shows a shortcut by its file name, so the file is
// LABEL.lnk (`fileName` is the freedesktop entry's name, which has no place
// here). The first argument is the program, the rest its arguments.
bool CreateDesktopShortcut(const std::string& /*fileName*/, const std::string& label,
                           const std::vector<std::string>& arguments, const std::string& workDir,
                           const std::string& icon) {
  if (arguments.empty() || !IsPlainText(label) || !IsPlainText(workDir) || !IsPlainText(icon)) return false;
  for (const std::string& argument : arguments) {
    if (!IsPlainText(argument)) return false;
  }
  std::string dir;
  if (!FindDesktopDirectory(dir)) return false;
  ComScope com;
  if (!com.ok()) return false;
  ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.OutVoid()))) {
    return false;
  }
  std::wstring rest;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!rest.empty()) rest += L' ';
    rest += L'"' + Wide(arguments[i]) + L'"';
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link->SetPath(Wide(arguments[0]).c_str())) || FAILED(link->SetArguments(rest.c_str())) ||
      FAILED(link->SetWorkingDirectory(Wide(workDir).c_str())) ||
      FAILED(link->SetDescription(Wide(label).c_str())) ||
      // Named even when it is the target: with an open command in front, the
      // target is that command, and its icon is not the game's.
      (!icon.empty() && FAILED(link->SetIconLocation(Wide(icon).c_str(), 0))) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid()))) {
    return false;
  }
  // Saving replaces a shortcut of that name.
  const std::wstring path = Wide(dir + '\\' + label + ".lnk");
  return SUCCEEDED(file->Save(path.c_str(), TRUE));
}

}  // namespace platform
