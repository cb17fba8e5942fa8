// Zip archives for the extraction tests, written with minizip's own writer.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// 15 June 2021, 10:20:30 as an MS-DOS date (high half) and time (low half).
constexpr std::uint32_t kFixtureDosDate =
    (((2021u - 1980u) << 9 | 6u << 5 | 15u) << 16) | (10u << 11 | 20u << 5 | 30u / 2);

struct ZipEntrySpec {
  std::string name;         // raw bytes, as stored
  std::string data;
  std::uint32_t flags = 0;  // general-purpose flags, e.g. the UTF-8 name bit
  std::uint32_t dosDate = kFixtureDosDate;
  bool zeroDate = false;    // store an all-zero MS-DOS date and time
  bool badCrc = false;      // store the data with a CRC that does not match it
};

// Writes the archive; false when minizip refused any step.
bool WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries);

// Every path below `root`, relative to it; directories end in '/'. Links are
// listed, not followed.
std::set<std::string> ListTree(const std::string& root);

}  // namespace testing_support
