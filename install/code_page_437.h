// Code page 437, the character set the zip format takes names in when
// they carry no UTF-8 flag, as the original IBM PC had it. Pure function;
// any thread.
#pragma once

#include <string>

// `text` decoded from code page 437 to UTF-8: bytes below 0x80 are ASCII,
// and every other byte is one character, so any text decodes.
std::string CodePage437ToUtf8(const std::string& text);
