// File times from what zip entries carry: an MS-DOS date and time, or Unix
// seconds. Called on the thread that writes the file.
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

// Sets the last-write time of a file open for writing to `seconds` since
// 1970-01-01 UTC, writing what is buffered first; the last-access time stays.
bool SetFileTimesFromUnix(std::FILE* file, std::int64_t seconds);

}  // namespace platform
