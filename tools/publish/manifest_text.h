// The manifest a publisher serves, as the downloader reads it.
#pragma once

#include <cstdint>
#include <string>

struct PublishedFile {
  std::string url;     // where the file is served
  std::string name;    // the name it is saved under
  std::uint64_t size = 0;
  std::string sha256;  // 64 lowercase hexadecimal digits
};

// "[section]", then url=, file=, size= and sha256= lines, each ended with
// CRLF as servers send them.
std::string ManifestText(const PublishedFile& file);
