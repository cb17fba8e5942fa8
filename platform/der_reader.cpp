/*
 * Decodes one element's header in place, copying nothing, so the pointers it hands back last only
 * as long as the caller's buffer.
 */
#include "platform/der_reader.h"

namespace platform {

bool ReadDer(const unsigned char* at, const unsigned char* end, DerElement& element) {
  if (at == nullptr || end - at < 2 || (at[0] & 0x1f) == 0x1f) return false;
  element.tag = at[0];
  std::size_t length = at[1];
  const unsigned char* content = at + 2;
  if ((length & 0x80) != 0) {
    const std::size_t count = length & 0x7f;
    if (count == 0 || count > sizeof(std::size_t) || static_cast<std::size_t>(end - content) < count) return false;
    length = 0;
    // The length is big-endian: after 0x82, the bytes 0x01 0x00 give 1 << 8 | 0 = 256.
    for (std::size_t i = 0; i < count; ++i) length = length << 8 | content[i];
    content += count;
  }
  if (static_cast<std::size_t>(end - content) < length) return false;
  element.content = content;
  element.length = length;
  element.end = content + length;
  return true;
}

}  // namespace platform
