// A small game archive as the server would offer it: the signed launcher and
// some game files, dated kFixtureDosDate.
#pragma once

#include <cstddef>
#include <map>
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

// The settings of a downloader started by a test: its servers at `serverUrl`,
// Certs().caCert trusted, and everything it writes or opens kept in `sandbox`
// (registry/, Desktop/, home/, open.sh as the open command, and wine's
// stand-in, kStandInWine, handing the programs it runs to open.sh). Its one-copy lock
// lives in sandbox/run, since other tests run the program at the same time. It
// speaks the program's own language (the window's Chinese), whatever the
// developer's locale; a test of the languages sets LC_ALL itself.
// tests/support/stand-in-wine/bin/wine: makes a prefix and records reg's
// arguments, and hands the programs it is to run to $STAND_IN_OPENER. For the
// tests that follow what starts; the real wine runs in the tests of playing.
extern const char* const kStandInWine;

std::map<std::string, std::string> ProgramEnvironment(const std::string& serverUrl,
                                                      const std::string& sandbox);

}  // namespace testing_support
