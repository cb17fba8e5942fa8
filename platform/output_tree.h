// Creating directories and files below one directory, for unpacking archives.
// Every path is resolved from the directory's own handle one name at a time and
// a symbolic link met on the way is refused, so that nothing lands outside the
// directory, whatever links already exist below it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {

// Used by one thread at a time.
class OutputTree {
 public:
  OutputTree() = default;
  ~OutputTree();
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;

  // Opens the directory to write below; "" is the current directory. False
  // when it cannot be opened; every later call then fails.
  bool Open(const std::string& directory);

  // Creates each missing directory of the chain `directories` (names, outermost
  // first). True when the whole chain exists as real directories.
  bool CreateDirectories(const std::vector<std::string>& directories);

  // Creates `leaf` in the chain `directories`, creating missing directories
  // first; an existing regular file of that name is replaced by a new one.
  // Null when the file cannot be created, when the chain or the leaf is a
  // symbolic link, or when the leaf is anything else but a regular file.
  FileHandle CreateFile(const std::vector<std::string>& directories, const std::string& leaf);

 private:
  // The handle of the chain, owned by the cache; -1 on failure.
  int OpenChain(const std::vector<std::string>& directories);
  void ForgetChain();

  // The directory `name` in `parent` (handles as the back end keeps them),
  // made when missing; a file this tree wrote of that name gives way to it.
  // -1 on failure.
  int OpenOrReplaceDirectoryAt(int parent, const std::string& name);

  int root_ = -1;
  // Files this tree wrote, by device and inode: only those may give way to
  // a folder of the same name.
  std::set<std::pair<std::uint64_t, std::uint64_t>> written_;
  // Archives list the files of one directory together, so the last chain is kept open.
  std::vector<std::string> cachedChain_;
  int cachedFd_ = -1;
};

}  // namespace platform
