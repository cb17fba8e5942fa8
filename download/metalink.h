// A Metalink 4 document: where else the one file of a download is served, and
// the SHA-256 of the whole file and of each of its pieces. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The namespace of Metalink 4 documents.
constexpr char kMetalinkNamespace[] = "urn:ietf:params:xml:ns:metalink";

struct MetalinkMirror {
  std::string url;        // http:// or https:// only
  int priority = 999999;  // 1 is preferred most; as the document gives it, or the last
};

struct Metalink {
  std::string fileName;
  std::uint64_t size = 0;
  std::string sha256;  // of the whole file, 64 lowercase hexadecimal digits
  // The bytes each piece hash covers (the last piece may be shorter); 0 when
  // the document gives no SHA-256 piece hashes.
  std::uint64_t pieceLength = 0;
  std::vector<std::string> pieceSha256;  // in file order, lowercase
  std::vector<MetalinkMirror> mirrors;   // most preferred first; document order among equals
};

// The largest size taken: the file's size is also kept as a double, which
// holds every integer up to here exactly.
constexpr std::uint64_t kMetalinkMaxSize = std::uint64_t{1} << 53;
// Pieces shorter than this would cost more in hashes than they save.
constexpr std::uint64_t kMetalinkMinPieceLength = 16 * 1024;

// Reads `text` into `metalink`. False, with a short English `reason`, for a
// document that is no Metalink 4 one or describes other than exactly one file
// with a plain name, its size and SHA-256, or whose SHA-256 piece hashes do
// not cover exactly that size. Addresses other than http(s) are skipped.
bool ParseMetalink(const std::string& text, Metalink& metalink, std::string& reason);

// The SHA-256 pieces a file of `size` bytes has at `pieceLength` bytes each.
std::uint64_t MetalinkPieceCount(std::uint64_t size, std::uint64_t pieceLength);
