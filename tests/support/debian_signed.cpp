/*
 * Downloads two signed Debian packages, unpacks them and hands out the paths of the programs
 * inside. The first call to DebianSignedPrograms does all the work in the constructor of a static
 * object, and later calls return the same result. A step that fails leaves its reason in
 * `unavailable` and does not throw, so callers check that field before using the paths.
 */
#include "tests/support/debian_signed.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/sandbox.h"

namespace testing_support {
namespace {

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code: on Linux, exit code 1 arrives as 256.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Fetched {
  Sandbox dir;
  DebianSigned programs;

  Fetched() {
    const std::string root = dir.path().string();
    // apt drops to its own user to download: it must be able to write here.
    ::chmod(root.c_str(), 0777);
    const std::string log = root + "/apt.log";
    if (Run("cd '" + root + "' && timeout 300 apt-get download shim-signed fwupd-amd64-signed >'" + log +
            "' 2>&1") != 0) {
      programs.unavailable = "apt-get download shim-signed fwupd-amd64-signed failed: " + ReadFile(log);
      return;
    }
    // A shell loop returns the status of its last round only, so `exit 1` keeps an earlier
    // package's failure from being lost.
    if (Run("cd '" + root + "' && for deb in *.deb; do dpkg-deb -x \"$deb\" unpacked || exit 1; done") != 0) {
      programs.unavailable = "dpkg-deb -x failed";
      return;
    }
    programs.shim = root + "/unpacked/usr/lib/shim/shimx64.efi.signed";
    programs.fwupd = root + "/unpacked/usr/libexec/fwupd/efi/fwupdx64.efi.signed";
    for (const std::string* path : {&programs.shim, &programs.fwupd}) {
      if (!std::filesystem::exists(*path)) programs.unavailable = "the packages hold no " + *path;
    }
  }
};

}  // namespace

const DebianSigned& DebianSignedPrograms() {
  static const Fetched fetched;
  return fetched.programs;
}

}  // namespace testing_support
