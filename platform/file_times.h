// File times from the MS-DOS date and time that zip entries carry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Sets the last-write time of an existing file from an MS-DOS date and time;
// the last-access time stays. A symbolic link is not followed. False when the
// date is invalid (the times then stay as they were) or the file cannot be changed.
bool SetFileTimesFromDos(const std::string& path, std::uint32_t dosDateTime);

// The same for a file open for writing: what is buffered is written first, so
// that closing the file does not change the time again.
bool SetFileTimesFromDos(std::FILE* file, std::uint32_t dosDateTime);

}  // namespace platform
