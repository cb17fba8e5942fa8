/*
 * Hashes the unbroken start of a file whose pieces arrive in any order. Wrote takes bytes that
 * land exactly at the hashed end from memory, and CatchUp reads back from disk what Wrote had to
 * pass over. Both move hashedTo_ together with hash_, so the offset and the digest describe the
 * same prefix, and the saved text carries the two as a pair.
 */
#include "download/prefix_hash.h"

#include <algorithm>

#include "download/decimal.h"
#include "download/sha256_state.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kReadBytes = 1024 * 1024;

}  // namespace

void PrefixHash::Reset() {
  hash_.Reset();
  hashedTo_ = 0;
}

void PrefixHash::Wrote(std::uint64_t offset, const char* data, std::size_t size) {
  // With 100 bytes hashed, a write at 300 changes nothing here; CatchUp reads it once bytes 100 to
  // 299 are written.
  if (offset != hashedTo_) return;
  hash_.Update(data, size);
  hashedTo_ += size;
}

bool PrefixHash::CatchUp(std::FILE* file, const ByteRanges& written, std::uint64_t limit) {
  const std::uint64_t prefixEnd = written.PrefixEnd();
  // Also keeps the unsigned subtraction below from wrapping when the written prefix is the shorter
  // one.
  if (prefixEnd <= hashedTo_) return true;
  // Any limit, however large: the sum with hashedTo_ would wrap past the end.
  const std::uint64_t until = hashedTo_ + std::min(limit, prefixEnd - hashedTo_);
  if (!readBuffer_) readBuffer_.reset(new char[kReadBytes]);
  while (hashedTo_ < until) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(until - hashedTo_, kReadBytes));
    // After a failed read the chunks before it stay hashed and counted, so another call resumes at
    // this chunk.
    if (platform::ReadAt(file, hashedTo_, readBuffer_.get(), want) != want) return false;
    hash_.Update(readBuffer_.get(), want);
    hashedTo_ += want;
  }
  return true;
}

std::string PrefixHash::SaveState() const {
  const std::string state = hash_.SaveState();
  return state.empty() ? std::string() : std::to_string(hashedTo_) + ":" + state;
}

bool PrefixHash::RestoreState(const std::string& text) {
  Reset();
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  std::uint64_t hashedTo = 0;
  platform::Sha256State state;
  // The state counts its bytes too: the two must agree.
  if (!ParseDecimal(text.substr(0, colon), hashedTo) || !ParseSha256State(text.substr(colon + 1), state) ||
      state.size != hashedTo || !hash_.RestoreState(state)) {
    Reset();
    return false;
  }
  hashedTo_ = hashedTo;
  return true;
}
