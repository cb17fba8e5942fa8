// Text that came from an archive or a server, made safe to print: a name may
// hold control characters that would drive the user's terminal.
#pragma once

#include <string>

// `text` with every control character (C0, DEL, and C1 written in UTF-8)
// replaced by '?'; everything else, UTF-8 included, as it is. Any thread.
std::string PrintableText(const std::string& text);
