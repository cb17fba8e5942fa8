#include "platform/text_encoding.h"

#include <iconv.h>

#include <utility>

namespace platform {

bool Gb18030ToUtf8(const std::string& text, std::string& utf8) {
  iconv_t converter = ::iconv_open("UTF-8", "GB18030");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  // A GB18030 character of 2 or 4 bytes never takes more than 4 UTF-8 bytes,
  // and a 1-byte one takes 1, so twice the input always suffices.
  std::string output(text.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  const bool converted = ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                         inLeft == 0;
  ::iconv_close(converter);
  if (!converted) return false;
  output.resize(output.size() - outLeft);
  utf8 = std::move(output);
  return true;
}

}  // namespace platform
