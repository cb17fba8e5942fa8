// Conversions between the text encodings that file names arrive in.
#pragma once

#include <string>

namespace platform {

// Decodes GB18030 (a superset of GBK, the Chinese Windows code page) into
// UTF-8. False when the text holds a sequence that is not GB18030.
bool Gb18030ToUtf8(const std::string& text, std::string& utf8);

}  // namespace platform
