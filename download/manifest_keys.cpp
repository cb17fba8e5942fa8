/*
 * Finds a key only where a line break comes right before it and reads the value from that spot.
 */
#include "download/manifest_keys.h"

#include "download/download_task.h"

std::size_t FindKeyLine(const std::string& text, const std::string& key, std::size_t start) {
  for (std::size_t at = text.find(key, start); at != std::string::npos; at = text.find(key, at + 1)) {
    // A match at offset 0 has no line break before it and is passed over.
    if (at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r')) return at;
  }
  return std::string::npos;
}

std::string KeyLineValue(const std::string& text, const std::string& key, std::size_t start) {
  const std::size_t at = FindKeyLine(text, key, start);
  return at == std::string::npos ? std::string() : ExtractValue(text, key, "\r\n", at);
}
