/*
 * One pass copies or replaces bytes, so the result is never longer than the input.
 */
#include "install/printable_text.h"

std::string PrintableText(const std::string& text) {
  std::string printable;
  printable.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      printable += '?';
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: CSI and the other C1 controls.
      printable += '?';
      // Passes over the second byte: C2 9B becomes one '?', while C2 A9 is copied unchanged.
      ++i;
    } else {
      printable += static_cast<char>(byte);
    }
  }
  return printable;
}
