// Conversions between the text encodings that file names arrive in, and
// cutting UTF-8 text by characters.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Decodes GB18030 (a superset of GBK, the Chinese Windows code page) into
// UTF-8. False when the text holds a sequence that is not GB18030.
bool Gb18030ToUtf8(const std::string& text, std::string& utf8);

// The first `characters` characters of UTF-8 text, never part of one: a limit
// in characters counts what the user typed, not bytes. All of it when shorter.
std::string Utf8Prefix(const std::string& text, std::size_t characters);

}  // namespace platform
