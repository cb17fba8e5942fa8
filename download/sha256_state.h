// The state of a running SHA-256 as one word of text, for the record kept
// beside a partial file: lowercase hexadecimal, with a check of its own so
// that a damaged record is refused instead of hashing on from a wrong state.
// Pure; any thread.
#pragma once

#include <string>

#include "platform/sha256_digest.h"

std::string FormatSha256State(const platform::Sha256State& state);
// False for a text FormatSha256State did not write, `state` then undefined.
bool ParseSha256State(const std::string& text, platform::Sha256State& state);
