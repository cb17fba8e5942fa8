// Arbitrary bytes as an archive, unpacked into a scratch directory: whatever
// the archive holds, nothing may be written outside that directory.
//
// The first byte picks the form: odd, the rest is taken as the archive file
// itself; even, the rest is a list of "name=data" lines made into a valid
// archive, so that the name rules are reached at once instead of after
// the fuzzer has learned the zip format. A line starting with '!' marks its
// name as UTF-8.
//
// Layout in the current directory, made once; game/ is emptied for every input:
//   extract-fuzz/a/decoy            must keep its content
//   extract-fuzz/a/b/game/client.zip  the archive; entries go into game/
//   extract-fuzz/a/b/game/up -> ../..  a link out of game/
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <zip.h>
#include <zlib.h>

#include "install/entry_rules.h"
#include "install/extract_display.h"
#include "install/unzip_archive.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScratch = "extract-fuzz";
const fs::path kGame = kScratch / "a/b/game";
const std::string kArchive = (kGame / "client.zip").string();
const std::string kDecoy = "original";

void WriteBytes(const fs::path& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteListedArchive(const std::string& list) {
  zipFile zip = zipOpen64(kArchive.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return;
  std::istringstream lines(list);
  std::string line;
  for (int count = 0; count < 64 && std::getline(lines, line); ++count) {
    std::uint32_t flags = 0;
    if (!line.empty() && line[0] == '!') {
      flags = kUtf8NameFlag;
      line.erase(0, 1);
    }
    const std::size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string data = equals == std::string::npos ? "" : line.substr(equals + 1);
    zip_fileinfo info{};
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, 1, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, 0) != ZIP_OK) {
      continue;
    }
    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

std::set<std::string> Names(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "written outside the install directory: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The diagnostics are not what is tested, and a small archive can inflate
  // to a large file: a write past this size fails like a full disk.
  std::freopen("/dev/null", "w", stdout);
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = 8 << 20;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (!fs::exists(kGame)) {
    fs::create_directories(kGame);
    WriteBytes(kScratch / "a/decoy", kDecoy.data(), kDecoy.size());
    fs::create_directory_symlink("../..", kGame / "up");
  }

  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  if ((data[0] & 1) != 0) {
    WriteBytes(kArchive, bytes, size - 1);
  } else {
    WriteListedArchive(std::string(bytes, size - 1));
  }
  g_extractProgress = nullptr;
  GetUncompressedTotal(kArchive.c_str());
  ZO_UncompressFile(kArchive.c_str());

  Check(Names(kScratch) == std::set<std::string>{"a"}, "extract-fuzz/");
  Check(Names(kScratch / "a") == std::set<std::string>{"b", "decoy"}, "a/");
  Check(Names(kScratch / "a/b") == std::set<std::string>{"game"}, "a/b/");
  Check(ReadBytes(kScratch / "a/decoy") == kDecoy, "a/decoy changed");
  Check(fs::is_symlink(kGame / "up"), "the link was replaced");
  for (const auto& entry : fs::directory_iterator(kGame)) {
    if (entry.path().filename() != "up") fs::remove_all(entry.path());
  }
  return 0;
}
