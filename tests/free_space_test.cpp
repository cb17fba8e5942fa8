// The free space that Start measures for the disk check: what `df` shows as
// available, so the blocks kept for the administrator are not promised to a
// download that could never fill them.
#include <stdio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "download/chosen_directory.h"
#include "tests/support/sandbox.h"

namespace {

using testing_support::Sandbox;

// The bytes `df` shows as available below `path`; -1 when it did not run. Read
// through a pipe: an output file would itself take space on the disk measured.
double DfAvailable(const std::string& path) {
  std::FILE* df = ::popen(("df --output=avail -B1 '" + path + "'").c_str(), "r");
  if (df == nullptr) return -1;
  char line[128];
  double available = -1;
  // The first line is the heading.
  if (std::fgets(line, sizeof(line), df) != nullptr && std::fgets(line, sizeof(line), df) != nullptr) {
    available = std::strtod(line, nullptr);
  }
  return ::pclose(df) == 0 ? available : -1;
}

TEST(FreeSpace, IsWhatDfShowsAsAvailable) {
  Sandbox sandbox;
  const std::string path = sandbox.path().string();
  // Other programs write to the same disk: a reading counts only when df saw
  // the same figure just before and just after it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const double before = DfAvailable(path);
    const double measured = FreeSpaceFor(path);
    const double after = DfAvailable(path);
    ASSERT_GE(before, 0);
    if (before == after) {
      EXPECT_EQ(measured, before);
      return;
    }
  }
  FAIL() << "the disk's free space never held still";
}

TEST(FreeSpace, UnmeasurableCountsAsUnlimited) {
  Sandbox sandbox;
  EXPECT_TRUE(std::isinf(FreeSpaceFor(sandbox / "missing")));
}

}  // namespace
