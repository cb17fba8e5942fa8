// The demo game's files: a fixed list of names and kinds whose contents come
// from a seeded generator, so every run makes the same archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo_game {

enum class Kind {
  kText,       // configuration, scripts, tables: compresses well
  kRecords,    // map and model data: fixed-size records, compresses somewhat
  kNoise,      // textures, sounds, videos: already compressed, stored as is
};

struct FileSpec {
  std::string name;  // UTF-8, '/' separated, relative to the game folder
  Kind kind;
  std::uint64_t size;
  std::uint64_t seed;
};

// About `totalBytes` in all (at least a few MiB), in nested folders.
std::vector<FileSpec> PlanFiles(std::uint64_t totalBytes);

// The contents of one file, in pieces; the same file always gives the same bytes.
class ContentStream {
 public:
  explicit ContentStream(const FileSpec& file);
  // The next piece into `out` (replacing it); false once the file is done.
  bool Next(std::string& out, std::size_t chunk);

 private:
  std::uint64_t NextRandom();
  void FillText(std::string& out, std::size_t size);
  void FillRecords(std::string& out, std::size_t size);
  void FillNoise(std::string& out, std::size_t size);

  FileSpec file_;
  std::uint64_t left_;
  std::uint64_t state_;
  std::uint32_t recordId_ = 0;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
};

}  // namespace demo_game
