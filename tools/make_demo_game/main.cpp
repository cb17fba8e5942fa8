// orvane-make-demo-game: the files scripts/demo serves.
//   launcher OUT                      a stand-in launcher, a minimal program to be
//                                     signed, for what follows only the transfer
//   installer OUT PROGRAM BYTES       an installer of about BYTES: PROGRAM with a
//                                     payload after it, to be signed
//   archive OUT LAUNCHER BYTES        the game archive: the signed launcher at the
//                                     top and about BYTES of game files below
//   check FILE                        exit 0 when the downloader would trust FILE's
//                                     signature (ORVANE_TRUSTED_CERTS, else the
//                                     certificates compiled in; ORVANE_TIMESTAMP_CERTS)
// Everything but the signature is the same on every run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/settings.h"
#include "install/code_trust.h"
#include "tests/support/minimal_pe.h"
#include "tools/make_demo_game/demo_content.h"
#include "tools/make_demo_game/zip_writer.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;

bool WriteWhole(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out.flush());
}

bool ReadWhole(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  data = whole.str();
  return static_cast<bool>(in);
}

int MakeLauncher(const std::string& out) {
  return WriteWhole(out, testing_support::MinimalPe()) ? 0 : 1;
}

// The program with the setup's payload after its last section, where real
// installers keep theirs; the signature covers it.
int MakeInstaller(const std::string& out, const std::string& programPath, std::uint64_t bytes) {
  std::string image;
  if (!ReadWhole(programPath, image)) {
    std::fprintf(stderr, "cannot read %s\n", programPath.c_str());
    return 1;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(image.data(), static_cast<std::streamsize>(image.size()));
  demo_game::ContentStream payload({"payload", demo_game::Kind::kNoise,
                                    bytes > image.size() ? bytes - image.size() : 0, 99});
  for (std::string piece; payload.Next(piece, kChunk);) {
    file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  return file.flush() ? 0 : 1;
}

int MakeArchive(const std::string& out, const std::string& launcherPath, std::uint64_t bytes) {
  std::string launcher;
  if (!ReadWhole(launcherPath, launcher)) {
    std::fprintf(stderr, "cannot read %s\n", launcherPath.c_str());
    return 1;
  }
  demo_game::ZipWriter zip(out);
  if (!zip.ok() || !zip.Begin("RODudirade.exe", true, launcher.size()) || !zip.Write(launcher) ||
      !zip.End()) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  std::uint64_t total = launcher.size();
  const auto files = demo_game::PlanFiles(bytes);
  for (const demo_game::FileSpec& file : files) {
    if (!zip.Begin(file.name, file.kind != demo_game::Kind::kNoise, file.size)) return 1;
    demo_game::ContentStream content(file);
    for (std::string piece; content.Next(piece, kChunk);) {
      if (!zip.Write(piece)) return 1;
    }
    if (!zip.End()) return 1;
    total += file.size;
  }
  if (!zip.Close()) return 1;
  std::printf("%zu files, %.1f MiB unpacked\n", files.size() + 1,
              static_cast<double>(total) / (1 << 20));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "launcher" && argc == 3) return MakeLauncher(argv[2]);
  if (command == "installer" && argc == 5) {
    return MakeInstaller(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
  }
  if (command == "archive" && argc == 5) {
    return MakeArchive(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
  }
  if (command == "check" && argc == 3) {
    const Settings settings = ReadSettings();
    return HasTrustedSignature(argv[2], settings.trustedCerts, settings.timestampCerts) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: orvane-make-demo-game launcher OUT | installer OUT PROGRAM BYTES |\n"
               "       archive OUT LAUNCHER BYTES | check FILE\n");
  return 2;
}
