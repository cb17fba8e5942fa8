// Paths as they are recorded: the install record and the shortcut get them
// written plainly, whatever the player typed.
#include <string>

#include <gtest/gtest.h>

#include "platform/current_directory.h"

namespace {

struct PathCase {
  const char* typed;
  const char* recorded;
};

class NormalisedPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(NormalisedPathTest, DropsDotLevelsDoubledAndTrailingSeparators) {
  EXPECT_EQ(platform::NormalisedPath(GetParam().typed), GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(Table, NormalisedPathTest,
                         ::testing::Values(PathCase{"", ""}, PathCase{"/", "/"}, PathCase{"//", "/"},
                                           PathCase{"/games/", "/games"}, PathCase{"/games//", "/games"},
                                           PathCase{"/home/./p/games", "/home/p/games"},
                                           PathCase{"/home//p/.", "/home/p"}, PathCase{"./games/", "games"},
                                           PathCase{".", "."}, PathCase{"./", "."},
                                           // What ".." leads to depends on links: it stays.
                                           PathCase{"/a/../b/", "/a/../b"}, PathCase{"/a/..", "/a/.."},
                                           PathCase{"/a/.b/", "/a/.b"}, PathCase{"/a/b./", "/a/b."}));

}  // namespace
