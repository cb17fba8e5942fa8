// Unsigned decimal numbers as servers and our own records write them. Pure;
// any thread.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

// `text` is nothing but decimal digits, and their value fits: no sign, no
// space, no empty text.
inline bool ParseDecimal(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}
