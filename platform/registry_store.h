// The key-value store that keeps values other programs of the game look up
// (the install directory). Laid out as files under a root directory:
//   ROOT/HIVE/Part1/Part2/.../ValueName
// one directory per key part, one file per value holding the value's data.
// The root is the player's own (the settings choose it).
// On Windows the store is the system's registry itself (the 32-bit view, as
// the 32-bit program sees it) and the root is not used.
#pragma once

#include <string>

namespace platform {

// An open key; closed when the object goes.
class RegistryKey {
 public:
  enum class Access { kWrite, kRead };

  // Opens the key `path` (parts separated by '\', e.g. "Software\Maker\Game")
  // of `hive` under `root`. To write, it is created with the keys above it
  // when missing; to read, nothing is created. ok() is false when it could
  // not be opened (or created), for example without the right to write under
  // `root`.
  RegistryKey(const std::string& root, const std::string& hive, const std::string& path,
              Access access = Access::kWrite);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool ok() const { return dirFd_ >= 0; }

  // Sets a string value: its data is the text's bytes followed by one
  // terminating zero, so the data length is the text length + 1. The value is
  // replaced in one step; on failure the old data stays and false is returned.
  bool SetString(const std::string& name, const std::string& text);

  // The data of a value as stored (for a string, with its terminating zero).
  bool ReadData(const std::string& name, std::string& data) const;

 private:
  int dirFd_ = -1;
};

// Where the value `name` of that key lives, to name it to the player: the
// file on Linux, the key's path on Windows. Any thread.
std::string RegistryValueLocation(const std::string& root, const std::string& hive, const std::string& path,
                                  const std::string& name);

}  // namespace platform
