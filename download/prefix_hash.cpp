#include "download/prefix_hash.h"

#include <algorithm>

#include "platform/files.h"

namespace {

constexpr std::size_t kReadBytes = 1024 * 1024;

}  // namespace

void PrefixHash::Reset() {
  hash_.Reset();
  hashedTo_ = 0;
}

void PrefixHash::Wrote(std::uint64_t offset, const char* data, std::size_t size) {
  if (offset != hashedTo_) return;
  hash_.Update(data, size);
  hashedTo_ += size;
}

bool PrefixHash::CatchUp(std::FILE* file, const ByteRanges& written, std::uint64_t limit) {
  const std::uint64_t prefixEnd = written.PrefixEnd();
  if (prefixEnd <= hashedTo_) return true;
  // Any limit, however large: the sum with hashedTo_ would wrap past the end.
  const std::uint64_t until = hashedTo_ + std::min(limit, prefixEnd - hashedTo_);
  if (!readBuffer_) readBuffer_.reset(new char[kReadBytes]);
  while (hashedTo_ < until) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(until - hashedTo_, kReadBytes));
    if (platform::ReadAt(file, hashedTo_, readBuffer_.get(), want) != want) return false;
    hash_.Update(readBuffer_.get(), want);
    hashedTo_ += want;
  }
  return true;
}
