#include "tools/make_demo_game/demo_content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace demo_game {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// xorshift64: fast and reproducible on every machine, unlike std::
// distributions, whose results the standard leaves to the library.
std::uint64_t Step(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

std::uint64_t Mix(std::uint64_t seed) { return seed * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull; }

// Spreads `budget` over `count` files of unequal sizes (weights 1 to 4).
void AddGroup(std::vector<FileSpec>& files, const std::string& prefix, const char* extension,
              int count, Kind kind, std::uint64_t budget) {
  std::uint64_t state = Mix(files.size() + 1);
  std::vector<std::uint64_t> weights;
  std::uint64_t sum = 0;
  for (int i = 0; i < count; ++i) {
    weights.push_back(1 + Step(state) % 4);
    sum += weights.back();
  }
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", i);
    const std::uint64_t seed = files.size() + 1;
    files.push_back({prefix + number + extension, kind, std::max<std::uint64_t>(
                         1, budget * weights[i] / sum), seed});
  }
}

const char* const kWords[] = {
    "sword", "shield", "potion", "dragon", "quest", "npc", "gold", "level", "skill",
    "guild", "boss", "armor", "mana", "spawn", "drop", "rate", "=", "1", "25", "300",
    "0.75", "true", "false", "长剑", "盾牌", "药水", "任务", "公会", "金币", "等级", "技能"};

}  // namespace

std::vector<FileSpec> PlanFiles(std::uint64_t totalBytes) {
  const std::uint64_t total = std::max<std::uint64_t>(totalBytes, 8 * kMiB);
  std::vector<FileSpec> files;
  // Small files at the top and in the settings folder.
  files.push_back({"config.ini", Kind::kText, 3 * 1024, 1});
  files.push_back({"版本说明.txt", Kind::kText, 12 * 1024, 2});
  AddGroup(files, "data/config/settings_", ".ini", 24, Kind::kText, 480 * 1024);
  AddGroup(files, "资料/剧情/第", "章.txt", 8, Kind::kText, 1 * kMiB);
  // The bulk, in the shares a client of this kind has.
  AddGroup(files, "data/tables/items_", ".csv", 16, Kind::kText, total / 20);
  AddGroup(files, "data/maps/region_a/map_", ".dat", 30, Kind::kRecords, total / 10);
  AddGroup(files, "data/maps/region_b/map_", ".dat", 30, Kind::kRecords, total / 10);
  AddGroup(files, "data/maps/地下城/map_", ".dat", 12, Kind::kRecords, total / 20);
  AddGroup(files, "data/textures/characters/char_", ".dds", 60, Kind::kNoise, total / 5);
  AddGroup(files, "data/textures/world/tile_", ".dds", 120, Kind::kNoise, total / 4);
  AddGroup(files, "data/sound/bgm/track_", ".ogg", 12, Kind::kNoise, total / 10);
  AddGroup(files, "data/sound/effects/sfx_", ".wav", 80, Kind::kNoise, total / 20);
  AddGroup(files, "video/intro_", ".bik", 1, Kind::kNoise, total / 10);
  return files;
}

ContentStream::ContentStream(const FileSpec& file)
    : file_(file), left_(file.size), state_(Mix(file.seed)) {}

std::uint64_t ContentStream::NextRandom() { return Step(state_); }

bool ContentStream::Next(std::string& out, std::size_t chunk) {
  if (left_ == 0) return false;
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left_, chunk));
  switch (file_.kind) {
    case Kind::kText: FillText(out, size); break;
    case Kind::kRecords: FillRecords(out, size); break;
    case Kind::kNoise: FillNoise(out, size); break;
  }
  left_ -= size;
  return true;
}

void ContentStream::FillText(std::string& out, std::size_t size) {
  out.clear();
  constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
  std::size_t column = 0;
  while (out.size() < size) {
    // Skewed towards the first words, as real tables repeat their keys.
    const std::uint64_t draw = NextRandom() & 0xffffffffu;
    const std::size_t index = static_cast<std::size_t>(((draw * draw) >> 32) * kWordCount >> 32);
    out += kWords[index];
    column += std::strlen(kWords[index]) + 1;
    if (column > 60) {
      out += '\n';
      column = 0;
    } else {
      out += ' ';
    }
  }
  // A cut through a Chinese word leaves half a character; such bytes are
  // fine for a demo's data but not in the middle of a line someone reads,
  // so the cut falls at the last line end where there is one.
  const std::size_t lineEnd = out.rfind('\n', size - 1);
  if (lineEnd != std::string::npos && lineEnd + 1 >= size / 2) {
    out.resize(lineEnd + 1);
    out.append(size - out.size(), ' ');
  }
  out.resize(size);
}

void ContentStream::FillRecords(std::string& out, std::size_t size) {
  out.resize(size);
  for (std::size_t at = 0; at < size; at += 32) {
    unsigned char record[32] = {};
    ++recordId_;
    x_ += static_cast<std::int32_t>(NextRandom() % 16) - 8;
    y_ += static_cast<std::int32_t>(NextRandom() % 4) - 2;
    std::memcpy(record, &recordId_, 4);
    std::memcpy(record + 4, &x_, 4);
    std::memcpy(record + 8, &y_, 4);
    record[12] = static_cast<unsigned char>(NextRandom() % 6);
    std::memcpy(record + 16, "CELL", 4);
    const std::uint64_t noise = NextRandom() & 0xffff;
    std::memcpy(record + 24, &noise, 8);
    std::memcpy(&out[at], record, std::min<std::size_t>(32, size - at));
  }
}

void ContentStream::FillNoise(std::string& out, std::size_t size) {
  out.resize(size);
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t value = NextRandom();
    std::memcpy(&out[at], &value, std::min<std::size_t>(8, size - at));
  }
}

}  // namespace demo_game
