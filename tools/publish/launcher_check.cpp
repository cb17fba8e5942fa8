#include "tools/publish/launcher_check.h"

#include <stdlib.h>
#include <unistd.h>
#include <unzip.h>

#include <memory>

#include "app/names.h"

namespace {

// A launcher is a small program; an entry claiming more is no launcher.
constexpr std::uint64_t kMostLauncherBytes = 512ull << 20;

struct ZipClose {
  void operator()(unzFile zip) const { unzClose(zip); }
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The launcher's bytes at the top of the archive, as the downloader looks
// for it there (the exact name); empty with `problem` when it is not there.
std::string LauncherBytes(const std::string& archive, std::string& problem) {
  std::unique_ptr<void, ZipClose> zip(unzOpen64(archive.c_str()));
  if (zip == nullptr) {
    problem = archive + " cannot be read as a zip archive";
    return std::string();
  }
  unz_file_info64 info{};
  if (unzLocateFile(zip.get(), g_launcherName.c_str(), 1) != UNZ_OK ||
      unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      info.uncompressed_size > kMostLauncherBytes || unzOpenCurrentFile(zip.get()) != UNZ_OK) {
    problem = archive + " holds no " + g_launcherName + " at its top that can be read";
    return std::string();
  }
  std::string bytes(static_cast<std::size_t>(info.uncompressed_size), '\0');
  const int got = bytes.empty() ? 0 : unzReadCurrentFile(zip.get(), &bytes[0], static_cast<unsigned>(bytes.size()));
  if (unzCloseCurrentFile(zip.get()) != UNZ_OK || got != static_cast<int>(bytes.size())) {
    problem = g_launcherName + " in " + archive + " cannot be read whole (a damaged entry)";
    return std::string();
  }
  return bytes;
}

// `bytes` in a file of their own for the signature check, removed after.
std::string CheckedCopy(const std::string& bytes, const platform::TrustedCerts& trusted, const std::string& shown) {
  char path[] = "/tmp/orvane-publish-launcher-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return "no temporary file to check " + shown + " in";
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  const platform::SignatureCheck check =
      written ? platform::CheckCodeSignature(path, trusted, std::string()) : platform::SignatureCheck::kUnreadable;
  ::unlink(path);
  return check == platform::SignatureCheck::kValid ? std::string() : shown + ": " + platform::ToString(check);
}

}  // namespace

std::string UnstartableProgram(const std::string& file, const std::string& name,
                               const platform::TrustedCerts& trusted) {
  // The downloader's own rule: exactly these spellings run or unpack.
  if (EndsWith(name, ".exe") || EndsWith(name, ".EXE")) {
    const platform::SignatureCheck check = platform::CheckCodeSignature(file, trusted, std::string());
    return check == platform::SignatureCheck::kValid ? std::string() : file + ": " + platform::ToString(check);
  }
  if (!EndsWith(name, ".zip") && !EndsWith(name, ".ZIP")) return std::string();
  std::string problem;
  const std::string launcher = LauncherBytes(file, problem);
  if (!problem.empty()) return problem;
  return CheckedCopy(launcher, trusted, g_launcherName + " in " + file);
}
