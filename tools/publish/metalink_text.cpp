/*
 * Turns a published file into a Metalink document and the manifest lines that point to it.
 * HashPieces reads the file from disk and yields one digest per piece; MetalinkText puts those
 * digests, the addresses and the file's own figures into XML. MetalinkManifestLines then hashes
 * the finished text, so it must be given exactly the bytes that are served.
 */
#include "tools/publish/metalink_text.h"

#include <fstream>
#include <memory>

#include <openssl/evp.h>

namespace {

std::string Hex(const unsigned char* bytes, unsigned int length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so byte 0x3A becomes "3a" and leading zeros are kept.
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

std::string Sha256Hex(const char* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // An empty string marks a failed digest, which HashPieces tests for.
  if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
  return Hex(digest, length);
}

// Text for an XML attribute or element: the five characters XML reserves escaped.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// The last piece may be short: 2.5 MiB in 1 MiB pieces gives three hashes, the third over 512 KiB.
// An empty file gives none and still succeeds. On false, `hashes` may already hold the earlier
// pieces.
bool HashPieces(const std::string& path, std::uint64_t pieceBytes, std::vector<std::string>& hashes) {
  hashes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in || pieceBytes == 0) return false;
  std::unique_ptr<char[]> buffer(new char[pieceBytes]);
  while (in) {
    in.read(buffer.get(), static_cast<std::streamsize>(pieceBytes));
    const std::streamsize got = in.gcount();
    // A file that is an exact multiple of the piece length ends here, on a read that finds
    // nothing; without this an extra hash of zero bytes would be added.
    if (got <= 0) break;
    const std::string hex = Sha256Hex(buffer.get(), static_cast<std::size_t>(got));
    if (hex.empty()) return false;
    hashes.push_back(hex);
  }
  // The loop also ends on a read error, and only reaching the end of the file counts as success.
  return in.eof();
}

std::string MetalinkText(const PublishedFile& file, const std::vector<std::string>& mirrors,
                         std::uint64_t pieceBytes, const std::vector<std::string>& pieceSha256) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\">\n"
                     "  <file name=\"" + Escaped(file.name) + "\">\n"
                     "    <size>" + std::to_string(file.size) + "</size>\n"
                     "    <hash type=\"sha-256\">" + file.sha256 + "</hash>\n";
  // `pieceBytes` has to be the length the hashes were made with, since it is written out as given.
  if (!pieceSha256.empty()) {
    text += "    <pieces length=\"" + std::to_string(pieceBytes) + "\" type=\"sha-256\">\n";
    for (const std::string& hash : pieceSha256) text += "      <hash>" + hash + "</hash>\n";
    text += "    </pieces>\n";
  }
  // Lower numbers are preferred: the file's own address gets 1, the first mirror 2.
  int priority = 1;
  text += "    <url priority=\"" + std::to_string(priority++) + "\">" + Escaped(file.url) + "</url>\n";
  for (const std::string& mirror : mirrors) {
    text += "    <url priority=\"" + std::to_string(priority++) + "\">" + Escaped(mirror) + "</url>\n";
  }
  return text + "  </file>\n</metalink>\n";
}

std::string MetalinkManifestLines(const std::string& metalinkText) {
  return std::string("metalink=") + kMetalinkFileName + "\r\nmetalink-sha256=" +
         Sha256Hex(metalinkText.data(), metalinkText.size()) + "\r\n";
}
