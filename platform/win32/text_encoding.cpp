#include "platform/text_encoding.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace platform {

namespace {

// GB18030 where the system has it; else GBK (936), which holds all of
// GB18030's one- and two-byte characters, the ones Chinese Windows writes
// into archives. Wine has no GB18030: there its four-byte sequences fail.
UINT Gb18030CodePage() {
  constexpr UINT kGb18030 = 54936;
  constexpr UINT kGbk = 936;
  static const UINT codePage = ::IsValidCodePage(kGb18030) ? kGb18030 : kGbk;
  return codePage;
}

}  // namespace

bool Gb18030ToUtf8(const std::string& text, std::string& utf8) {
  if (text.empty()) {
    utf8.clear();
    return true;
  }
  const UINT codePage = Gb18030CodePage();
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) != length) {
    return false;
  }
  utf8 = Utf8(wide);
  return true;
}

}  // namespace platform
