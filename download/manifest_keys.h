// The keys of the manifest's section, each read only where it begins a line.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string>

// Where `key` stands at the start of a line at or after `start`; npos when
// it does not. A key inside another line's value (an address whose query
// holds "size=") must not shadow the line that sets it.
std::size_t FindKeyLine(const std::string& text, const std::string& key, std::size_t start);

// The value of the line that starts with `key`, up to its line end; empty
// when no line does.
std::string KeyLineValue(const std::string& text, const std::string& key, std::size_t start);
