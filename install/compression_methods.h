// The compression methods zip entries name, and which of them extraction can
// unpack. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

constexpr int kMethodStored = 0;
constexpr int kMethodDeflated = 8;
constexpr int kMethodBzip2 = 12;

// True for the methods unpacked faithfully: stored, deflate and bzip2.
bool IsSupportedMethod(int method);

// Why an entry with this method and these general-purpose flags cannot be
// unpacked, for a diagnostic line, e.g. "unsupported compression method 14
// (LZMA)"; empty when it can be.
std::string UnsupportedEntryReason(int method, std::uint32_t flags);
