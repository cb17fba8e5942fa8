// Finding wine and telling whether it runs 32-bit programs, against the ways
// wine is laid out on disk; the tests of playing run the real one.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/wine.h"
#include "platform/program_runner.h"
#include "tests/support/minimal_pe.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Sandbox;
using testing_support::WriteFile;
using testing_support::WriteScript;

struct SideCase {
  const char* name;
  const char* wine;    // the runner as the player names it, below the sandbox
  const char* linkTo;  // what it links to, relative to it; null: the runner itself
  const char* side;    // a file below the sandbox; null: none
  bool runs32Bit;
};

void PrintTo(const SideCase& c, std::ostream* out) { *out << c.name; }

class WineSide : public ::testing::TestWithParam<SideCase> {};

TEST_P(WineSide, Is32BitOnlyWithTheWindowsSideOf32BitBesideIt) {
  const SideCase& c = GetParam();
  Sandbox box;
  const std::string wine = box / c.wine;
  fs::create_directories(fs::path(wine).parent_path());
  if (c.linkTo != nullptr) {
    const fs::path target = fs::path(wine).parent_path() / c.linkTo;
    fs::create_directories(target.parent_path());
    WriteScript(target.string(), "exit 0");
    fs::create_symlink(c.linkTo, wine);
  } else {
    WriteScript(wine, "exit 0");
  }
  if (c.side != nullptr) {
    fs::create_directories(fs::path(box / c.side).parent_path());
    WriteFile(box / c.side, "");
  }
  EXPECT_EQ(platform::FindWine(wine), wine);
  EXPECT_EQ(platform::WineRuns32Bit(wine), c.runs32Bit);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WineSide,
    ::testing::Values(
        // Debian: /usr/bin/wine leads to its wrapper; wine32 adds the side.
        SideCase{"debian_with_wine32", "usr/bin/wine", "wine-stable", "usr/lib/i386-linux-gnu/wine/i386-windows/ntdll.dll",
                 true},
        SideCase{"debian_loader_named", "usr/lib/wine/wine64", nullptr,
                 "usr/lib/i386-linux-gnu/wine/i386-windows/ntdll.dll", true},
        // wine64 alone ships an i386-windows folder too, with no ntdll in it.
        SideCase{"debian_wine64_alone", "usr/bin/wine", "wine-stable",
                 "usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll", false},
        SideCase{"wines_own_install", "opt/wine-stable/bin/wine", nullptr,
                 "opt/wine-stable/lib/wine/i386-windows/ntdll.dll", true},
        SideCase{"linked_from_elsewhere", "home/bin/wine", "../../opt/wine/bin/wine",
                 "opt/wine/lib/wine/i386-windows/ntdll.dll", true},
        SideCase{"nothing_beside_it", "usr/bin/wine", nullptr, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindWine, LooksOnPathAsAShellDoesAndTakesAPathAsItIs) {
  Sandbox box;
  fs::create_directories(box / "first");
  fs::create_directories(box / "second");
  WriteScript(box / "second/wine", "exit 0");
  WriteFile(box / "first/wine", "not executable");
  testing_support::ScopedEnv path("PATH", "relative:" + box / "first" + "::" + box / "second");
  EXPECT_EQ(platform::FindWine(""), box / "second/wine");
  EXPECT_EQ(platform::FindWine("wine"), box / "second/wine");
  EXPECT_EQ(platform::FindWine("wine-development"), "");
  EXPECT_EQ(platform::FindWine(box / "first/wine"), "");
  EXPECT_EQ(platform::FindWine(box / "second/wine"), box / "second/wine");
}

// A 32-bit launcher and a wine of 64 bits alone: nothing is made or started,
// and the caller learns which runner it found.
TEST(StartProgram, A32BitProgramNeedsA32BitWine) {
  Sandbox box;
  fs::create_directories(box / "w64/bin");
  WriteScript(box / "w64/bin/wine", "touch '" + box / "ran" + "'");
  WriteFile(box / "RODudirade.exe", testing_support::MinimalPe());
  const platform::ProgramRunner runner{"/bin/true", box / "w64/bin/wine", box / "prefix"};
  const platform::ProgramStart start = platform::StartProgram(runner, box / "RODudirade.exe", box.path().string(), nullptr);
  EXPECT_EQ(start.result, platform::ProgramStartResult::kNo32BitRunner);
  EXPECT_EQ(start.runner, box / "w64/bin/wine");
  EXPECT_FALSE(fs::exists(box / "ran"));
  EXPECT_FALSE(fs::exists(box / "prefix"));
}

TEST(WindowsPathOf, IsOnDriveZ) {
  EXPECT_EQ(platform::WindowsPathOf("/home/玩家/My Games/Orvane2国际版"), "Z:\\home\\玩家\\My Games\\Orvane2国际版");
}

}  // namespace
