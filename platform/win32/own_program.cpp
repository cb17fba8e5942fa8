/*
 * Returns the running executable's full path in UTF-8, or an empty string on failure.
 */
#include "platform/own_program.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace platform {

std::string OwnProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    // A cut-off path reports the full buffer size, so only a smaller length is complete; otherwise
    // 260 grows to 520.
    if (length < buffer.size()) return Utf8(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
