/*
 * Supplies tests with a temporary directory that lives as long as its Sandbox object, and with
 * free functions to read, write, generate and wait for files. The generators use no outside
 * randomness, so a failing test sees the same data when run again.
 */
#include "tests/support/sandbox.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

Sandbox::Sandbox() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
  // mkdtemp() replaces the X's in `pattern` itself, so the string holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  // A test may have taken away its own access to the directory, which would stop the removal.
  // Errors are ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // The standard fixes mt19937's output, so a seed gives the same bytes on every platform.
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
  return bytes;
}

std::string CompressibleText(std::size_t size) {
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    // Words have 2 to 10 letters; a line break instead of a space follows when the top four bits
    // are zero.
    const unsigned length = 2 + (state >> 16) % 9;
    for (unsigned i = 0; i < length; ++i) text += static_cast<char>('a' + (state >> (i + 3)) % 26);
    text += (state >> 28) == 0 ? '\n' : ' ';
  }
  // The last word may overshoot, so the text is cut to the exact size.
  text.resize(size);
  return text;
}

void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

bool GiveToAnotherUser(const std::string& path) {
  // Run as 65534 itself, the call would succeed and change nothing.
  return ::geteuid() == 0 && ::lchown(path.c_str(), 65534, 65534) == 0;
}

bool WaitForFile(const std::string& path, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  // Existence is tested before the deadline, so a file already there counts even with `seconds` at
  // 0.
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testing_support
