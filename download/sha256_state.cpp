/*
 * Converts a running SHA-256 state to hexadecimal text and back. Both directions share one byte
 * layout of fixed fields, pending bytes and a trailing check, so a change to one needs the same
 * change in the other. Parsing tests length, digits, version and check before it fills the state,
 * and last that the pending bytes fit the count.
 */
#include "download/sha256_state.h"

#include <cstdint>

#include "download/hex_text.h"

namespace {

// Version, eight chaining words, the byte count, the pending bytes, check.
constexpr unsigned char kVersion = 1;
constexpr std::size_t kBlock = 64;
constexpr std::size_t kCheckBytes = 4;
// 1 + 32 + 8 = 41 bytes come before the pending ones.
constexpr std::size_t kFixedBytes = 1 + 8 * 4 + 8;

void PutBigEndian(std::string& bytes, std::uint64_t value, int count) {
  for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
}

std::uint64_t BigEndian(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  // Without the cast a byte above 0x7F could be sign-extended and overwrite the higher bits
  // already gathered.
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string Check(const std::string& bytes) {
  platform::Sha256Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.Bytes().substr(0, kCheckBytes);
}

}  // namespace

std::string FormatSha256State(const platform::Sha256State& state) {
  std::string bytes(1, static_cast<char>(kVersion));
  for (std::uint32_t word : state.words) PutBigEndian(bytes, word, 4);
  PutBigEndian(bytes, state.size, 8);
  bytes += state.pending;
  bytes += Check(bytes);
  return HexText(bytes);
}

bool ParseSha256State(const std::string& text, platform::Sha256State& state) {
  // Allows 45 to 108 bytes, that is 0 to 63 pending ones: a full block of 64 would already have
  // been hashed. The lower bound also makes the indexing of `body` below valid.
  if (text.size() % 2 != 0 || text.size() / 2 < kFixedBytes + kCheckBytes ||
      text.size() / 2 >= kFixedBytes + kBlock + kCheckBytes) {
    return false;
  }
  std::string bytes;
  if (!ParseHexText(text, bytes)) return false;
  const std::string body = bytes.substr(0, bytes.size() - kCheckBytes);
  if (static_cast<unsigned char>(body[0]) != kVersion || bytes.substr(body.size()) != Check(body))
    return false;
  for (int i = 0; i < 8; ++i) state.words[i] = static_cast<std::uint32_t>(BigEndian(body, 1 + 4 * i, 4));
  state.size = BigEndian(body, 1 + 8 * 4, 8);
  state.pending = body.substr(kFixedBytes);
  // A count of 130 bytes, for example, needs exactly 130 % 64 = 2 pending bytes.
  return state.pending.size() == state.size % kBlock;
}
