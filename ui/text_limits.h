// The window's text sizes, which the label and field code share.
#pragma once

#include <cstddef>

// Status texts are formatted into buffers of this many bytes, terminator
// included, so a longer one is cut.
constexpr std::size_t kStatusTextBuffer = 255;

// The longest path the directory field takes, in characters; Start reads it
// into a buffer of this size, terminator included.
constexpr std::size_t kMaxPathCharacters = 260;
