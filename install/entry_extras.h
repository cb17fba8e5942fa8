// What the extra field of an entry's central directory header adds to the
// header itself. Pure functions of the bytes handed in; any thread.
#pragma once

#include <cstdint>
#include <string>

// The Info-ZIP Unicode path block: when the CRC-32 it carries is that of
// `rawName` as stored, the entry's name is the UTF-8 text it holds, so
// `rawName` becomes that text and `flags` gets the UTF-8 name bit. A block
// whose CRC-32 differs was left behind by a tool that renamed the entry
// without knowing the block, and is ignored.
void ApplyUnicodePath(const std::string& extra, std::string& rawName, std::uint32_t& flags);

// The modification time of the extended-timestamp block, in seconds since
// 1970-01-01 UTC; false when the field has no such time. The directory's
// copy of the block holds the modification time only.
bool ExtendedModificationTime(const std::string& extra, std::int64_t& seconds);
