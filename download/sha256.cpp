/*
 * Turns the platform's running digest into hexadecimal text, saves and restores it as text, and
 * feeds it from files. Memory and file input go into the same digest_, so calls add up in order
 * until Reset.
 */
#include "download/sha256.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "download/hex_text.h"
#include "download/sha256_state.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kReadBytes = 1024 * 1024;

}  // namespace

std::string Sha256::Hex() const { return HexText(digest_.Bytes()); }

std::string Sha256::SaveState() const {
  platform::Sha256State state;
  return digest_.Save(state) ? FormatSha256State(state) : std::string();
}

// Unreadable text never reaches the digest's own restore, so the reset has to happen here.
bool Sha256::RestoreState(const std::string& text) {
  platform::Sha256State state;
  if (!ParseSha256State(text, state)) {
    Reset();
    return false;
  }
  return RestoreState(state);
}

bool Sha256::UpdateFromFile(const std::string& path, std::uint64_t size) {
  platform::FileHandle file = platform::OpenFileForRead(path);
  if (!file) return false;
  std::unique_ptr<char[]> buffer(new char[kReadBytes]);
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kReadBytes));
    // A file shorter than `size` fails here, with the chunks before it already in the digest; a
    // caller starting over needs Reset first.
    if (std::fread(buffer.get(), 1, want, file.get()) != want) return false;
    Update(buffer.get(), want);
    size -= want;
  }
  return true;
}

std::string Sha256::HexOf(const std::string& bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Hex();
}
