#include "download/chosen_directory.h"

#include <cstdint>
#include <limits>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/translation.h"

namespace {

void CreateMissingLevels(const std::string& text) {
  // Results are not examined: the lookup afterwards tells whether it worked.
  for (std::size_t at = text.find(platform::kPathSeparator, 1); at != std::string::npos;
       at = text.find(platform::kPathSeparator, at + 1)) {
    platform::MakeDirectory(text.substr(0, at));
  }
  platform::MakeDirectory(text);
}

}  // namespace

std::string RefuseChosenDirectory(const std::string& text) {
  if (text.empty()) return platform::Translated("no folder was given");
  platform::PathKind kind = platform::LookUpPath(text);
  if (kind == platform::PathKind::kMissing) {
    CreateMissingLevels(text);
    kind = platform::LookUpPath(text);
  }
  switch (kind) {
    case platform::PathKind::kMissing:
      return platform::Translated("%s: cannot be created (not writable)", text);
    case platform::PathKind::kOther:
      return platform::Translated("%s: not a folder", text);
    case platform::PathKind::kDirectory:
      break;
  }
  return platform::CanWriteIn(text) ? std::string() : platform::Translated("%s: not writable", text);
}

std::string RefuseGameFolder(const std::string& path) {
  platform::MakeDirectory(path);
  // The chosen directory may be shared (/tmp, say): a folder of that name that
  // is another user's, or that they may write to or point elsewhere, would let
  // them choose what lands in the partial file, the archive and the game.
  switch (platform::ExamineDirectory(path)) {
    case platform::DirectoryTrust::kMissing:
      return platform::Translated("%s: cannot be created (not writable)", path);
    case platform::DirectoryTrust::kExposed:
      return platform::Translated(
          "%s: not a folder of this user's alone (a link, another user's, or others may write to it)", path);
    case platform::DirectoryTrust::kPrivate:
      break;
  }
  return platform::CanWriteIn(path) ? std::string() : platform::Translated("%s: not writable", path);
}

double FreeSpaceFor(const std::string& directory) {
  std::uint64_t bytes = 0;
  if (!platform::FreeDiskBytes(directory, bytes)) return std::numeric_limits<double>::infinity();
  return static_cast<double>(bytes);
}
