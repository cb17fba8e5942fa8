// Driver of the extraction benchmark (bench/extract.sh).
//   orvane-extract-bench generate ARCHIVE [LAUNCHER]
//                                                writes the archive of many files;
//                                                with LAUNCHER, that file goes first
//                                                as the game's launcher, stored
//   orvane-extract-bench generate-large ARCHIVE  writes the archive of one 1 GiB file
//   orvane-extract-bench extract ARCHIVE         unpacks it next to itself, as the
//                                                extraction worker does
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zip.h>
#include <zlib.h>

#include "app/names.h"
#include "install/extract_display.h"
#include "install/unzip_archive.h"
#include "install/extract_thread.h"

namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ull + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  double Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

// Text-like: words of a small vocabulary with a skewed choice, in lines.
void FillText(Random& random, std::string& out, std::size_t size) {
  static std::vector<std::string> vocabulary;
  if (vocabulary.empty()) {
    Random words(7);
    for (int i = 0; i < 3000; ++i) {
      std::string word;
      const std::size_t length = 2 + words.Below(9);
      for (std::size_t k = 0; k < length; ++k) word += static_cast<char>('a' + words.Below(26));
      vocabulary.push_back(word);
    }
  }
  out.clear();
  std::size_t column = 0;
  while (out.size() < size) {
    const double u = random.Uniform();
    const std::string& word = vocabulary[static_cast<std::size_t>(u * u * u * vocabulary.size())];
    out += word;
    column += word.size() + 1;
    if (column > 72) {
      out += '\n';
      column = 0;
    } else {
      out += ' ';
    }
  }
  out.resize(size);
}

// Structured: fixed-size records of counters, slowly drifting values and tags.
void FillStructured(Random& random, std::string& out, std::size_t size) {
  out.resize(size);
  std::uint32_t id = static_cast<std::uint32_t>(random.Next());
  std::int32_t x = 0, y = 0;
  for (std::size_t at = 0; at < size; at += 32) {
    unsigned char record[32] = {};
    ++id;
    x += static_cast<std::int32_t>(random.Below(16)) - 8;
    y += static_cast<std::int32_t>(random.Below(4)) - 2;
    std::memcpy(record, &id, 4);
    std::memcpy(record + 4, &x, 4);
    std::memcpy(record + 8, &y, 4);
    record[12] = static_cast<unsigned char>(random.Below(6));
    std::memcpy(record + 16, "TILE", 4);
    const std::uint64_t noise = random.Next() & 0xffff;
    std::memcpy(record + 24, &noise, 8);
    std::memcpy(&out[at], record, std::min<std::size_t>(32, size - at));
  }
}

void FillRandom(Random& random, std::string& out, std::size_t size) {
  out.resize(size);
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t value = random.Next();
    std::memcpy(&out[at], &value, std::min<std::size_t>(8, size - at));
  }
}

// The launcher at the top, where the program looks for it after unpacking
// (scripts/bench ready starts the game through it). Stored: it is small and
// already compressed as far as it goes.
bool AddLauncher(zipFile zip, const char* launcherPath) {
  std::ifstream in(launcherPath, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string launcher = whole.str();
  if (!in || launcher.empty()) {
    std::fprintf(stderr, "cannot read %s\n", launcherPath);
    return false;
  }
  zip_fileinfo info{};
  info.dosDate = 0x58af5000;
  return zipOpenNewFileInZip64(zip, g_launcherName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                               0) == ZIP_OK &&
         zipWriteInFileInZip(zip, launcher.data(), static_cast<unsigned>(launcher.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
}

int Generate(const char* path, const char* launcherPath) {
  constexpr int kFiles = 3000;
  constexpr double kTotal = 1024.0 * 1024 * 1024;
  Random random(2024);
  // Many small files, fewer medium ones, a few large, drawn log-uniformly.
  std::vector<double> sizes;
  for (int i = 0; i < kFiles; ++i) {
    double low = 1024, high = 128 * 1024;
    if (i % 60 == 0) {
      low = 4 << 20;
      high = 16 << 20;
    } else if (i % 5 == 0) {
      low = 128 * 1024;
      high = 4 << 20;
    }
    sizes.push_back(low * std::pow(high / low, random.Uniform()));
  }
  double sum = 0;
  for (double size : sizes) sum += size;
  zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
  if (zip == nullptr) return 1;
  if (launcherPath != nullptr && !AddLauncher(zip, launcherPath)) {
    zipClose(zip, nullptr);
    return 1;
  }
  std::string data;
  std::uint64_t written = 0;
  for (int i = 0; i < kFiles; ++i) {
    const auto size = static_cast<std::size_t>(sizes[i] * kTotal / sum);
    const std::size_t kind = random.Below(20);
    std::string name = "data" + std::to_string(i % 7) + "/";
    if (i % 3 != 0) name += "maps" + std::to_string(i % 11) + "/";
    if (i % 4 == 1) name += "region" + std::to_string(i % 5) + "/";
    char leaf[32];
    if (kind < 8) {
      FillText(random, data, size);
      std::snprintf(leaf, sizeof leaf, "file%04d.txt", i);
    } else if (kind < 15) {
      FillStructured(random, data, size);
      std::snprintf(leaf, sizeof leaf, "file%04d.dat", i);
    } else {
      FillRandom(random, data, size);
      std::snprintf(leaf, sizeof leaf, "file%04d.pak", i);
    }
    name += leaf;
    zip_fileinfo info{};
    info.dosDate = 0x58af5000;
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      zipClose(zip, nullptr);
      return 1;
    }
    written += data.size();
  }
  zipClose(zip, nullptr);
  std::fprintf(stderr, "generated %d files, %.2f GiB\n", kFiles,
               static_cast<double>(written) / kTotal);
  return 0;
}

// One package file of 1 GiB, as game clients carry one: runs of the same
// kinds as above, of 1 to 8 MiB each, written as one deflated entry in pieces
// so that the generator's memory stays small too.
int GenerateLarge(const char* path) {
  constexpr std::uint64_t kSize = 1024ull * 1024 * 1024;
  Random random(2025);
  zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
  if (zip == nullptr) return 1;
  zip_fileinfo info{};
  info.dosDate = 0x58af5000;
  bool ok = zipOpenNewFileInZip64(zip, "data/client.pak", &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
  std::string data;
  for (std::uint64_t written = 0; ok && written < kSize; written += data.size()) {
    const auto size = static_cast<std::size_t>(
        std::min<std::uint64_t>((1 + random.Below(8)) << 20, kSize - written));
    const std::size_t kind = random.Below(20);
    if (kind < 8) {
      FillText(random, data, size);
    } else if (kind < 15) {
      FillStructured(random, data, size);
    } else {
      FillRandom(random, data, size);
    }
    ok = zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
  }
  ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  zipClose(zip, nullptr);
  return ok ? 0 : 1;
}

class BenchDisplay : public ExtractDisplay {};

// Unpacks with the real sink behind a display, as the window would show it.
int Extract(const char* path) {
  BenchDisplay display;
  SetExtractDisplay(&display);
  const std::uint64_t total = GetUncompressedTotal(path);
  g_extractProgress = &OnExtractProgress;
  const bool ok = ZO_UncompressFile(path);
  SetExtractDisplay(nullptr);
  const std::uint64_t written = display.m_extract.Read().bytes;
  if (!ok || written != total) {
    std::fprintf(stderr, "extraction incomplete: %llu of %llu bytes\n",
                 static_cast<unsigned long long>(written), static_cast<unsigned long long>(total));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "generate") == 0) {
    return Generate(argv[2], argc == 4 ? argv[3] : nullptr);
  }
  if (argc == 3 && std::strcmp(argv[1], "generate-large") == 0) return GenerateLarge(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "extract") == 0) return Extract(argv[2]);
  std::fprintf(stderr, "usage: orvane-extract-bench generate ARCHIVE [LAUNCHER] | generate-large ARCHIVE |\n"
               "       extract ARCHIVE\n");
  return 2;
}
