// UTF-8 text from archives: whether it is valid, and how it may be shown on
// the user's terminal. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>

// Length of the valid UTF-8 sequence that starts at `at` (1 for ASCII), or 0
// when none does. Strict: no overlong forms, no surrogates, nothing above
// U+10FFFF.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at);

bool IsValidUtf8(const std::string& text);

// `text` with every control character (C0, DEL, and C1 as UTF-8) and every
// byte outside valid UTF-8 replaced by '?': a hostile entry name must not
// move the cursor, retitle the window or send the terminal any other command.
// A terminal not in UTF-8 mode would take a stray byte 0x80-0x9F for a C1
// control, hence the invalid bytes too.
std::string PrintableText(const std::string& text);
