/*
 * Builds wider little-endian fields from narrower ones, low half first, and walks extra fields in
 * one bounds-checked loop that the search by id shares.
 */
#include "install/zip_records.h"

void AppendLe16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void AppendLe32(std::string& out, std::uint32_t value) {
  AppendLe16(out, static_cast<std::uint16_t>(value));
  AppendLe16(out, static_cast<std::uint16_t>(value >> 16));
}

void AppendLe64(std::string& out, std::uint64_t value) {
  AppendLe32(out, static_cast<std::uint32_t>(value));
  AppendLe32(out, static_cast<std::uint32_t>(value >> 32));
}

// Overwrites bytes in place, so `out` must already hold at least `at` + 4 of them.
void PutLe32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

void ForEachExtraBlock(const std::string& extra,
                       const std::function<void(const ExtraBlock&)>& visit) {
  std::size_t at = 0;
  // `at` never passes extra.size(), so this unsigned subtraction cannot wrap.
  while (extra.size() - at >= 4) {
    ExtraBlock block;
    block.id = Le16(Bytes(extra, at));
    block.size = Le16(Bytes(extra, at + 2));
    if (extra.size() - at - 4 < block.size) return;
    block.data = Bytes(extra, at + 4);
    block.start = at;
    visit(block);
    at += 4 + block.size;
  }
}

bool FindExtraBlock(const std::string& extra, std::uint16_t id, ExtraBlock& block) {
  bool found = false;
  ForEachExtraBlock(extra, [&](const ExtraBlock& each) {
    // The walk cannot be stopped early, so `found` keeps a later duplicate from replacing the
    // first match.
    if (!found && each.id == id) {
      block = each;
      found = true;
    }
  });
  return found;
}
