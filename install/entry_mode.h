// The Unix permissions an entry records. Pure function; any thread.
#pragma once

#include <cstdint>

#include <unzip.h>

// The execute bits (owner, group, other: 0111 at most) of an entry made on
// Unix for a regular file; 0 for entries from other systems and for links,
// devices and the like. Nothing else of the recorded mode is ever taken.
std::uint32_t EntryExecuteBits(const unz_file_info64& info);
