// What becomes of each entry of an archive, decided in one place: how its
// name is decoded, where it may be written, whether its method can be
// unpacked, whether its data lies where the directory says, and which of its
// recorded permissions are kept. A refused
// entry comes out as one EntryRefusal that carries its reason, which the pass
// prints and records. The free functions are pure (any thread); EntryRules
// runs on the extraction pass's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/zip_directory.h"

constexpr int kMethodStored = 0;
constexpr int kMethodDeflated = 8;
constexpr int kMethodBzip2 = 12;

// General-purpose flag bits: the name is UTF-8; the entry is encrypted
// (traditionally or strongly); its sizes and CRC follow its data.
constexpr std::uint32_t kUtf8NameFlag = 1u << 11;
constexpr std::uint32_t kEncryptedFlag = 1u << 0;
constexpr std::uint32_t kDataDescriptorFlag = 1u << 3;

// True for the methods unpacked faithfully: stored, deflate and bzip2.
bool IsSupportedMethod(int method);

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

// The execute bits (owner, group, other: 0111 at most) of an entry made on
// Unix for a regular file; 0 for entries from other systems and for links,
// devices and the like. Nothing else of the recorded mode is ever taken: files
// are written no more open than 0644 and folders than 0755.
std::uint32_t EntryExecuteBits(const ZipEntry& entry);

// Why an entry is not written.
struct EntryRefusal {
  enum class Kind {
    kNone,
    kUnsafeName,   // its name would leave the destination: passed over in silence
    kUnsupported,  // a method or encryption this program cannot unpack: the archive is fine
    kDamaged,      // the archive says more than it holds: it must be fetched again
  };
  Kind kind = Kind::kNone;
  // For a diagnostic line and the user, e.g. "unsupported compression method
  // 14 (LZMA)" or "a stored size running past its data".
  std::string reason;
};

// An entry as the pass is to treat it.
struct EntryVerdict {
  EntryPath path;
  EntryRefusal refusal;
};

class EntryRules {
 public:
  // Takes in the whole directory first: the names decide the encoding of
  // every name, and the local headers bound the data of stored entries.
  // Local headers read later are taken to stand where the directory says.
  explicit EntryRules(const ZipDirectory& directory, LocalHeaders local = LocalHeaders::kRead);

  // The entry's path and, when it is not to be written, why. A folder is
  // judged by its name alone. A stored entry carries no end marker: its
  // declared size alone says how many bytes are its data, so a size running
  // into the next local header, the directory or past the file's end is
  // damage, as are sizes that disagree (minizip would stop at the smaller
  // without checking the CRC) and a local header that is missing or
  // disagrees with the directory.
  EntryVerdict Judge(const ZipEntry& entry) const;

 private:
  // The first byte past the data of the entry whose local header starts at
  // `localHeader`: the next local header, the directory or the end of the
  // file, whichever comes first.
  std::uint64_t DataLimit(std::uint64_t localHeader) const;
  std::string DataFault(const ZipEntry& entry) const;

  NameEncoding encoding_;
  std::vector<std::uint64_t> headers_;  // sorted
  std::uint64_t directory_ = 0;
  std::uint64_t fileSize_ = 0;
};
