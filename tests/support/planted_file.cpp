/*
 * Puts a link, another user's file or a FIFO at a path, and later checks that it is still there
 * and untouched. The constructor records what it planted, and Unchanged() compares the file system
 * with that record. Check made() first, since not every kind can be made by every user.
 */
#include "tests/support/planted_file.h"

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/sandbox.h"

namespace testing_support {

namespace fs = std::filesystem;

PlantedFile::PlantedFile(Kind kind, const std::string& path, const std::string& outside,
                         const std::string& content)
    : kind_(kind), path_(path), outside_(outside), content_(content) {
  switch (kind) {
    case kLinkToFile:
      WriteFile(outside, content);
      fs::create_symlink(outside, path);
      made_ = true;
      break;
    case kLinkToNothing:
      fs::create_symlink(outside, path);
      made_ = true;
      break;
    case kOtherUsersFile:
      WriteFile(path, content);
      // Without root the file is still written, but it stays this user's own and made() is false.
      made_ = GiveToAnotherUser(path);
      break;
    case kFifo:
      made_ = ::mkfifo(path.c_str(), 0666) == 0;
      break;
  }
}

::testing::AssertionResult PlantedFile::Unchanged() const {
  const fs::file_type planted = kind_ == kFifo             ? fs::file_type::fifo
                                : kind_ == kOtherUsersFile ? fs::file_type::regular
                                                           : fs::file_type::symlink;
  // symlink_status() looks at the link itself; status() would report its target.
  if (fs::symlink_status(path_).type() != planted) {
    return ::testing::AssertionFailure() << path_ << " was replaced";
  }
  if (kind_ == kLinkToNothing && fs::exists(fs::symlink_status(outside_))) {
    return ::testing::AssertionFailure() << "the link made " << outside_;
  }
  // A FIFO has no content to compare, and opening one for reading would block without a writer.
  const std::string holder = kind_ == kLinkToFile ? outside_ : kind_ == kOtherUsersFile ? path_ : "";
  if (!holder.empty() && ReadFile(holder) != content_) {
    return ::testing::AssertionFailure() << holder << " changed";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
