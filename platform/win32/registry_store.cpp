#include "platform/registry_store.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

// The real registry. Key handles are kernel-style handles, which Windows
// keeps within 32 bits for 32- and 64-bit processes alike, so the int member
// holds one (HandleToLong, LongToHandle); -1 means none.
namespace platform {
namespace {

HKEY Hive(const std::string& name) {
  if (name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  if (name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  return nullptr;
}

HKEY KeyOf(int handle) { return static_cast<HKEY>(LongToHandle(handle)); }

}  // namespace

// `root` names the store's directory on Linux; here the system's registry
// is the store. The 32-bit view of the key, as the 32-bit program and the
// game's other programs read it, also from the 64-bit build.
RegistryKey::RegistryKey(const std::string& /*root*/, const std::string& hive, const std::string& path,
                         Access access) {
  HKEY top = Hive(hive);
  if (top == nullptr || path.empty()) return;
  HKEY key = nullptr;
  // Reading asks for no right to write: a user who is no administrator may
  // read what the machine's hive holds.
  const LSTATUS status =
      access == Access::kWrite
          ? ::RegCreateKeyExW(top, Wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr)
          : ::RegOpenKeyExW(top, Wide(path).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key);
  if (status != ERROR_SUCCESS) return;
  dirFd_ = HandleToLong(key);
}

RegistryKey::~RegistryKey() {
  if (dirFd_ >= 0) ::RegCloseKey(KeyOf(dirFd_));
}

// REG_SZ of the UTF-16 text with its terminating zero.
bool RegistryKey::SetString(const std::string& name, const std::string& text) {
  if (!ok()) return false;
  const std::wstring data = Wide(text);
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(KeyOf(dirFd_), Wide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()), bytes) == ERROR_SUCCESS;
}

// The text back in UTF-8, with one terminating zero as SetString's caller
// wrote it.
bool RegistryKey::ReadData(const std::string& name, std::string& data) const {
  if (!ok()) return false;
  const std::wstring valueName = Wide(name);
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegQueryValueExW(KeyOf(dirFd_), valueName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(KeyOf(dirFd_), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &bytes) != ERROR_SUCCESS) {
    return false;
  }
  data = Utf8(text.data()) + std::string(1, '\0');
  return true;
}

std::string RegistryValueLocation(const std::string& /*root*/, const std::string& hive, const std::string& path,
                                  const std::string& name) {
  return hive + "\\" + path + "\\" + name;
}

}  // namespace platform
