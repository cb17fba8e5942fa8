// A fresh directory per test, removed with everything in it afterwards, and
// small file helpers for fixtures.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace testing_support {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Deterministic bytes that no compressor can shrink and no shift can match.
std::string RandomBytes(std::size_t size, unsigned seed = 1);
// Deterministic words and lines that compress well but not to nothing, so that
// large data spans many compressed blocks.
std::string CompressibleText(std::size_t size);
// An executable shell script at `path` with the given body after the #! line.
void WriteScript(const std::string& path, const std::string& body);
// Gives `path` itself (a link is not followed) to user and group 65534, as if
// another user of the machine had made it. False when this process may not:
// only root may.
bool GiveToAnotherUser(const std::string& path);
// Waits up to `seconds` for `path` to exist; true when it does.
bool WaitForFile(const std::string& path, double seconds = 5);

}  // namespace testing_support
