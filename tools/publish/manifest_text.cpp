/*
 * Builds the manifest as CRLF-ended key=value text, leaving the expires line out altogether when
 * no expiry is set.
 */
#include "tools/publish/manifest_text.h"

std::string ManifestText(const PublishedFile& file) {
  return "[section]\r\nurl=" + file.url + "\r\nfile=" + file.name + "\r\nsize=" + std::to_string(file.size) +
         "\r\nsha256=" + file.sha256 + "\r\n" + (file.expires.empty() ? "" : "expires=" + file.expires + "\r\n");
}
