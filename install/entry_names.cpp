/*
 * Turns the raw name bytes of a zip entry into UTF-8, then into path parts. Consider settles one
 * encoding for the archive, which Decode only reads, so a Decode made too early may convert by a
 * choice that later changes. ParseEntryPath takes the decoded text and flags a name to refuse
 * while still filling in the other fields.
 */
#include "install/entry_names.h"

#include <cctype>

#include "install/code_page_437.h"
#include "install/utf8_text.h"
#include "platform/text_encoding.h"

namespace {

bool IsAsciiText(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

void NameEncoding::Consider(const std::string& rawName, std::uint32_t flags) {
  if ((flags & kUtf8NameFlag) != 0 || IsAsciiText(rawName) || IsValidUtf8(rawName)) return;
  std::string ignored;
  if (platform::Gb18030ToUtf8(rawName, ignored)) {
    // Code page 437 is final: a later name that converts as GB18030 must not bring GBK back.
    if (encoding_ == Encoding::kUtf8) encoding_ = Encoding::kGbk;
  } else {
    encoding_ = Encoding::kCodePage437;
  }
}

std::string NameEncoding::Decode(const std::string& rawName, std::uint32_t flags) const {
  if ((flags & kUtf8NameFlag) != 0 || IsAsciiText(rawName) || encoding_ == Encoding::kUtf8) {
    return rawName;
  }
  std::string utf8;
  // Consider skips valid UTF-8 without trying GB18030, so this conversion can still fail.
  if (encoding_ == Encoding::kGbk && platform::Gb18030ToUtf8(rawName, utf8)) return utf8;
  return CodePage437ToUtf8(rawName);
}

EntryPath ParseEntryPath(const std::string& utf8Name, bool directory) {
  EntryPath path;
  path.name = utf8Name;
  // Done before the checks below, so that "\x" is refused as absolute just like "/x".
  for (char& c : path.name) {
    if (c == '\\') c = '/';
  }
  if (directory && !path.name.empty() && path.name.back() != '/') path.name += '/';
  const std::string& name = path.name;
  if (!name.empty() && name[0] == '/') path.refused = true;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    path.refused = true;
  }
  path.isDirectory = name.empty() || name.back() == '/';
  std::size_t start = 0;
  // "a//./b" gives directory "a" and leaf "b"; "a/b/" gives "a" and "b", its empty last component
  // being dropped.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string component = name.substr(start, end - start);
    const bool last = end == name.size();
    if (component == "..") path.refused = true;
    if (last && !path.isDirectory) {
      path.leaf = component;
    } else if (!component.empty() && component != ".") {
      path.directories.push_back(component);
    }
    start = end + 1;
  }
  return path;
}

bool HasDosDirectoryAttribute(std::uint32_t versionMadeBy, std::uint32_t externalAttributes) {
  constexpr std::uint32_t kDirectoryAttribute = 0x10;
  // The shift drops the low byte: 0x0A14 gives 10.
  switch (versionMadeBy >> 8) {
    case 0:   // MS-DOS and Windows, FAT
    case 10:  // Windows NTFS
    case 11:  // NTFS as Info-ZIP numbers it
    case 14:  // VFAT
      return (externalAttributes & kDirectoryAttribute) != 0;
    default:
      return false;
  }
}
