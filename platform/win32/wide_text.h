// UTF-8 inside the program, UTF-16 at every Windows call: the conversions,
// made right at the call so that no text passes through the ANSI code page.
#pragma once

#include <string>

namespace platform {

// Invalid UTF-8 becomes U+FFFD, which names no file a user made.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide);

}  // namespace platform
