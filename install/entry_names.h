// Zip entry names: their encoding, and the path they may be written to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// General-purpose flag bit that marks an entry name as UTF-8.
constexpr std::uint32_t kUtf8NameFlag = 1u << 11;

// Archives made on Chinese Windows store names in GBK without the UTF-8 flag,
// and many short GBK names happen to be valid UTF-8 as well, so the decision is
// taken once for the whole archive from all its unflagged non-ASCII names:
// UTF-8 when all are valid UTF-8, otherwise GBK when all are valid GBK
// (GB18030), otherwise code page 437, the format's own default, in which any
// bytes are a name. Many code page 437 names are valid GBK too, so one name
// that is neither decides for all of them.
class NameEncoding {
 public:
  // Takes an entry's raw name and flags into account; call for every entry
  // before the first Decode.
  void Consider(const std::string& rawName, std::uint32_t flags);
  // The name as UTF-8. Every name decodes: code page 437 takes any bytes.
  std::string Decode(const std::string& rawName, std::uint32_t flags) const;

 private:
  enum class Encoding { kUtf8, kGbk, kCodePage437 };
  Encoding encoding_ = Encoding::kUtf8;
};

// Where a decoded entry name may be written, relative to the destination.
struct EntryPath {
  bool refused = false;       // absolute, a drive letter, or a ".." component
  bool isDirectory = false;   // the name ends in a separator (or is empty), or the
                              // entry's attributes say so
  std::string name;           // the name with '/' for every separator
  std::vector<std::string> directories;  // the directories to pass through, outermost first
  std::string leaf;           // the file name (empty for a directory)
};

// Archives made on Windows may separate names with '\', so it counts as a
// separator everywhere, which also makes "..\x" the ".." it is meant as. An
// entry marked `directory` is one whatever its name ends in; its name then
// gets the separator it lacks.
EntryPath ParseEntryPath(const std::string& utf8Name, bool directory = false);

// True for an entry made on MS-DOS or Windows (FAT, VFAT or NTFS, with either
// number writers give NTFS) whose attributes carry the directory bit: such
// writers need not end a directory's name in a separator.
bool HasDosDirectoryAttribute(std::uint32_t versionMadeBy, std::uint32_t externalAttributes);
