// The manifest a publisher serves, as the downloader reads it.
#pragma once

#include <cstdint>
#include <string>

struct PublishedFile {
  std::string url;     // where the file is served
  std::string name;    // the name it is saved under
  std::uint64_t size = 0;
  std::string sha256;  // 64 lowercase hexadecimal digits
  std::string expires;  // YYYY-MM-DDTHH:MM:SSZ, or empty for a manifest that does not expire
};

// "[section]", then url=, file=, size=, sha256= and, when set, expires=
// lines, each ended with CRLF as servers send them.
std::string ManifestText(const PublishedFile& file);
