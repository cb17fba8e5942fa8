#include "download/sha256_state.h"

#include <cstdint>

namespace {

// Version, eight chaining words, the byte count, the pending bytes, check.
constexpr unsigned char kVersion = 1;
constexpr std::size_t kBlock = 64;
constexpr std::size_t kCheckBytes = 4;
constexpr std::size_t kFixedBytes = 1 + 8 * 4 + 8;

void PutBigEndian(std::string& bytes, std::uint64_t value, int count) {
  for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
}

std::uint64_t BigEndian(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string Check(const std::string& bytes) {
  platform::Sha256Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.Bytes().substr(0, kCheckBytes);
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace

std::string FormatSha256State(const platform::Sha256State& state) {
  std::string bytes(1, static_cast<char>(kVersion));
  for (std::uint32_t word : state.words) PutBigEndian(bytes, word, 4);
  PutBigEndian(bytes, state.size, 8);
  bytes += state.pending;
  bytes += Check(bytes);
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

bool ParseSha256State(const std::string& text, platform::Sha256State& state) {
  if (text.size() % 2 != 0 || text.size() / 2 < kFixedBytes + kCheckBytes ||
      text.size() / 2 >= kFixedBytes + kBlock + kCheckBytes) {
    return false;
  }
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); at += 2) {
    const int high = HexValue(text[at]), low = HexValue(text[at + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high << 4 | low);
  }
  const std::string body = bytes.substr(0, bytes.size() - kCheckBytes);
  if (static_cast<unsigned char>(body[0]) != kVersion || bytes.substr(body.size()) != Check(body))
    return false;
  for (int i = 0; i < 8; ++i) state.words[i] = static_cast<std::uint32_t>(BigEndian(body, 1 + 4 * i, 4));
  state.size = BigEndian(body, 1 + 8 * 4, 8);
  state.pending = body.substr(kFixedBytes);
  return state.pending.size() == state.size % kBlock;
}
