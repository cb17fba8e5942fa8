// What another user may leave under a name the program uses in a directory
// they share with it, for tests that the program neither reads, writes nor
// follows it.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testing_support {

class PlantedFile {
 public:
  enum Kind { kLinkToFile, kLinkToNothing, kOtherUsersFile, kFifo };

  // Puts `kind` at `path`. A link leads to `outside`; `content` is what the
  // file it leads to, or another user's file, holds.
  PlantedFile(Kind kind, const std::string& path, const std::string& outside, const std::string& content);

  // False when this process may not make it: another user's file needs root.
  bool made() const { return made_; }
  // Whether `path` is still what was put there, and what it holds or leads
  // to is unchanged (a link that led nowhere still does).
  ::testing::AssertionResult Unchanged() const;

 private:
  Kind kind_;
  std::string path_;
  std::string outside_;
  std::string content_;
  bool made_ = false;
};

}  // namespace testing_support
