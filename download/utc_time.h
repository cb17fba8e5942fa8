// Times in a manifest: UTC, written as ISO 8601 in its one plain form.
#pragma once

#include <string>

// Seconds since 1970-01-01T00:00:00Z of `text` in the form
// YYYY-MM-DDTHH:MM:SSZ (years 1970 to 9999, a real date and time of day).
// False for anything else: other offsets, fractions or spaces are refused
// rather than guessed. Any thread.
bool ParseUtcTime(const std::string& text, long long& seconds);

// `seconds` since the epoch in the form ParseUtcTime reads. Any thread.
std::string FormatUtcTime(long long seconds);
