// A small game archive as the server would offer it: the signed launcher and
// some game files, dated kFixtureDosDate.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/zip_fixture.h"

namespace testing_support {

// The launcher's bytes: MinimalPe signed by Certs().signer, which Certs().caCert
// trusts. `scratchDir` holds the files of the signing.
std::string SignedLauncher(const std::string& scratchDir);

// RODudirade.exe (signed) and game files of about `gameBytes` bytes in all, in
// nested directories.
std::vector<ZipEntrySpec> GameEntries(const std::string& scratchDir, std::size_t gameBytes);

// The local time that kFixtureDosDate stands for, as file times hold it.
long long FixtureFileTime();

}  // namespace testing_support
