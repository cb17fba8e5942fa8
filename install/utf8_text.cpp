/*
 * Steps through text one UTF-8 sequence at a time, with Utf8SequenceLength judging whether a valid
 * one starts at a given byte. IsValidUtf8 gives up at the first zero length, while PrintableText
 * writes a '?' for it and goes on, so one bad byte does not cost the rest of the text.
 */
#include "install/utf8_text.h"

std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Bounds of the second byte, which four lead bytes narrow below: E0 80 80 is refused because 80
  // lies under a0.
  unsigned char min = 0x80;
  unsigned char max = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) min = 0xa0;  // overlong
    if (lead == 0xed) max = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) min = 0x90;  // overlong
    if (lead == 0xf4) max = 0x8f;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid; the reads below rely on this test.
  if (text.size() - at < length) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < min || second > max) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

bool IsValidUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string PrintableText(const std::string& text) {
  std::string printable;
  printable.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool c0 = byte < 0x20 || byte == 0x7f;
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
    const bool c1 = length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
    if (length == 0 || c0 || c1) {
      printable += '?';
      // An invalid byte is passed alone, so that what follows is judged afresh: C3 41 becomes
      // "?A".
      at += length == 0 ? 1 : length;
    } else {
      printable.append(text, at, length);
      at += length;
    }
  }
  return printable;
}
