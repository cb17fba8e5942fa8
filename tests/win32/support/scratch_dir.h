// A directory of its own for each test under the system's temporary
// directory, with a Chinese name so that every path the back end converts
// holds characters of no ANSI code page but China's; removed with all it
// holds when the test ends.
#pragma once

#include <string>

namespace win32_testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // UTF-8, without a trailing separator.
  const std::string& path() const { return path_; }
  std::string Join(const std::string& name) const { return path_ + '\\' + name; }

 private:
  std::string path_;
};

// Whether a file or directory of exactly that UTF-8 path exists.
bool Exists(const std::string& path);
// The bytes of a file; empty when it cannot be read.
std::string ReadAll(const std::string& path);
// Writes the bytes to a new or emptied file.
bool WriteAll(const std::string& path, const std::string& bytes);

}  // namespace win32_testing
