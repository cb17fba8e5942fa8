#include "platform/instance_lock.h"

#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/own_program.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// FNV-1a over the path in upper case (Windows names ignore case): a stable
// name for the executable's mutex. Mutex names may not hold '\'.
std::uint64_t HashPath(const std::wstring& text) {
  std::uint64_t hash = 1469598103934665603ull;
  for (wchar_t c : text) {
    hash ^= static_cast<std::uint16_t>(std::towupper(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

std::wstring ProcessPath(DWORD processId) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return std::wstring();
  std::vector<wchar_t> buffer(32768);
  DWORD length = static_cast<DWORD>(buffer.size());
  const bool ok = ::QueryFullProcessImageNameW(process, 0, buffer.data(), &length) != FALSE;
  ::CloseHandle(process);
  return ok ? std::wstring(buffer.data(), length) : std::wstring();
}

struct WindowSearch {
  std::uint64_t executable;  // HashPath of this executable
  HWND found = nullptr;
};

// A visible top-level window of another process of the same executable.
BOOL CALLBACK FindCopyWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  if (processId == ::GetCurrentProcessId() || !::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER)) {
    return TRUE;
  }
  const std::wstring path = ProcessPath(processId);
  if (path.empty() || HashPath(path) != search->executable) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

// Windows lets the copy the user just started hand the foreground on, so the
// refused copy finds the running one's window and brings it forward itself.
void AskRunningInstanceToShow() {
  WindowSearch search{HashPath(Wide(OwnProgramPath()))};
  ::EnumWindows(&FindCopyWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return;
  if (::IsIconic(search.found)) ::ShowWindow(search.found, SW_RESTORE);
  ::SetForegroundWindow(search.found);
}

struct ShowRequests::State {};

// Nothing to listen for: the asking copy does the work (see above).
ShowRequests::ShowRequests(std::function<void()> /*show*/) : state_(std::make_unique<State>()) {}

ShowRequests::~ShowRequests() = default;

// The named mutex lives as long as any process holds a handle to it, refused
// copies included, and the kernel makes its creation atomic: of two copies
// starting together exactly one creates it. "Local\" keeps each logon
// session's copies apart, as the per-user lock files do on Linux.
bool ClaimSoleInstance() {
  wchar_t name[64];
  ::swprintf(name, 64, L"Local\\orvane-%016llx", static_cast<unsigned long long>(HashPath(Wide(OwnProgramPath()))));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  // Without a mutex nothing can be told; refusing would lock the user out
  // of the program for good, so the start goes on.
  if (mutex == nullptr) return true;
  // Kept open until the process ends; the system closes it then.
  return ::GetLastError() != ERROR_ALREADY_EXISTS;
}

}  // namespace platform
