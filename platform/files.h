// File-system services that the C library does not offer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open stdio stream, closed when its owner goes.
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// Joins a directory and a name in paths built by the downloader.
constexpr char kPathSeparator = '/';

// The full 64-bit size of an existing regular file. False when it cannot be read.
bool GetFileSize64(const std::string& path, std::uint64_t& size);

}  // namespace platform
