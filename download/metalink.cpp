/*
 * Turns Metalink XML into a checked Metalink value. The text becomes a flat list of elements, each
 * naming its parent by index, so finding children means walking the list and comparing parents.
 * ParseMetalink first settles which element is the one file, then reads that file's direct
 * children, and last the hashes under its pieces element. The output is filled along the way, so
 * after a false return it may hold part of a document and must not be used.
 */
#include "download/metalink.h"

#include <algorithm>
#include <cctype>

#include "platform/xml_elements.h"

namespace {

// A generous bound on a document's elements: a piece hash each, and a few more.
constexpr std::size_t kMaxElements = 1 << 21;
constexpr int kMaxPriority = 999999;

std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  // Text of white space alone stops here, for substr throws when begin is npos.
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Names are compared as namespace, space, local name, so a "file" element of another namespace
// does not match.
std::string Named(const char* localName) { return std::string(kMetalinkNamespace) + " " + localName; }

// Decimal, without sign or spaces, at most `most`.
bool ParseDecimal(const std::string& text, std::uint64_t most, std::uint64_t& value) {
  // Nineteen digits always fit in 64 bits, so stoull cannot throw; leading zeros count towards the
  // nineteen.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  value = std::stoull(text);
  return value <= most;
}

bool ParseSha256(const std::string& text, std::string& hex) {
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  // Kept in lowercase so that hashes can be compared as plain strings.
  hex = text;
  for (char& digit : hex) digit = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
  return true;
}

std::string Attribute(const platform::XmlElement& element, const char* name) {
  const auto found = element.attributes.find(name);
  return found == element.attributes.end() ? std::string() : found->second;
}

// Hash types are compared without regard to case ("SHA-256" is seen too).
bool IsSha256Type(const std::string& type) {
  std::string lower = Trimmed(type);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "sha-256";
}

bool IsWebAddress(const std::string& url) {
  // Searching backwards from 0 can match only at the very start, which makes this a prefix test.
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

bool Fail(std::string& reason, const char* why) {
  reason = why;
  return false;
}

}  // namespace

std::uint64_t MetalinkPieceCount(std::uint64_t size, std::uint64_t pieceLength) {
  if (pieceLength == 0) return 0;
  // 40000 bytes in pieces of 16384 give 2 whole ones and a rest of 7232, so 3. Adding the
  // remainder's piece after dividing avoids the overflow that rounding up first could cause. An
  // empty file has no pieces.
  return size / pieceLength + (size % pieceLength != 0 ? 1 : 0);
}

bool ParseMetalink(const std::string& text, Metalink& metalink, std::string& reason) {
  metalink = Metalink();
  std::vector<platform::XmlElement> elements;
  platform::XmlLimits limits;
  limits.maxElements = kMaxElements;
  if (!platform::ReadXmlElements(text, limits, elements, reason)) return false;
  if (elements.empty() || elements[0].name != Named("metalink")) {
    return Fail(reason, "the root is not a Metalink 4 element");
  }
  int file = -1;
  for (std::size_t i = 1; i < elements.size(); ++i) {
    if (elements[i].parent == 0 && elements[i].name == Named("file")) {
      if (file >= 0) return Fail(reason, "more than one file is described");
      file = static_cast<int>(i);
    }
  }
  if (file < 0) return Fail(reason, "no file is described");
  metalink.fileName = Attribute(elements[static_cast<std::size_t>(file)], "name");
  // The length 3 makes the NUL one of the refused characters; without it the string would end
  // before it.
  if (metalink.fileName.empty() || metalink.fileName == "." || metalink.fileName == ".." ||
      metalink.fileName.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    return Fail(reason, "the file name is not a plain name");
  }

  bool sized = false;
  // Only the index is kept for now: the size, which the hash count is checked against, may come
  // later in the document.
  int pieces = -1;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const platform::XmlElement& element = elements[i];
    // Only direct children count, so a hash inside the pieces element is not taken for the whole
    // file's.
    if (element.parent != file) continue;
    const std::string value = Trimmed(element.text);
    if (element.name == Named("size")) {
      if (sized) return Fail(reason, "the size is given twice");
      if (!ParseDecimal(value, kMetalinkMaxSize, metalink.size))
        return Fail(reason, "the size is not a size");
      sized = true;
    } else if (element.name == Named("hash") && IsSha256Type(Attribute(element, "type"))) {
      std::string hex;
      if (!ParseSha256(value, hex)) return Fail(reason, "the file's SHA-256 is malformed");
      // The same hash given again is accepted; only a differing one fails.
      if (!metalink.sha256.empty() && metalink.sha256 != hex) return Fail(reason, "two SHA-256 for the file");
      metalink.sha256 = hex;
    } else if (element.name == Named("pieces") && IsSha256Type(Attribute(element, "type"))) {
      if (pieces >= 0) return Fail(reason, "SHA-256 pieces are given twice");
      pieces = static_cast<int>(i);
    } else if (element.name == Named("url")) {
      MetalinkMirror mirror;
      mirror.url = value;
      // Skipped before its priority is read, so a bad priority on such an address does not fail
      // the document.
      if (!IsWebAddress(mirror.url)) continue;
      const std::string priority = Trimmed(Attribute(element, "priority"));
      // A mirror without a priority ranks last: priorities 2, none and 1 end up as 1, 2 and
      // 999999.
      std::uint64_t rank = kMaxPriority;
      if (!priority.empty() && (!ParseDecimal(priority, kMaxPriority, rank) || rank == 0)) {
        return Fail(reason, "a priority is out of range");
      }
      mirror.priority = static_cast<int>(rank);
      metalink.mirrors.push_back(std::move(mirror));
    }
  }
  if (!sized) return Fail(reason, "the size is missing");
  if (metalink.sha256.empty()) return Fail(reason, "the file's SHA-256 is missing");
  std::stable_sort(metalink.mirrors.begin(), metalink.mirrors.end(),
                   [](const MetalinkMirror& a, const MetalinkMirror& b) { return a.priority < b.priority; });
  // Without SHA-256 pieces the document is still good, and pieceLength stays 0.
  if (pieces < 0) return true;

  const std::string length = Trimmed(Attribute(elements[static_cast<std::size_t>(pieces)], "length"));
  if (!ParseDecimal(length, kMetalinkMaxSize, metalink.pieceLength) ||
      metalink.pieceLength < kMetalinkMinPieceLength) {
    return Fail(reason, "the piece length is out of range");
  }
  for (const platform::XmlElement& element : elements) {
    if (element.parent != pieces || element.name != Named("hash")) continue;
    std::string hex;
    if (!ParseSha256(Trimmed(element.text), hex)) return Fail(reason, "a piece hash is malformed");
    // Document order is file order: hash number i covers the bytes from i * pieceLength on.
    metalink.pieceSha256.push_back(std::move(hex));
  }
  if (metalink.pieceSha256.size() != MetalinkPieceCount(metalink.size, metalink.pieceLength)) {
    return Fail(reason, "the piece hashes do not cover the size");
  }
  return true;
}
