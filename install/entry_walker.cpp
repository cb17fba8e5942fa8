/*
 * Both walks are one loop over EntryCursor::Step; the one with information wraps its visitor in a
 * lambda that reads the entry first. The position is the archive handle's own, so a visitor that
 * moves it shifts the rest of the walk.
 */
#include "install/entry_walker.h"

bool EntryCursor::Step(std::uint64_t& index, int& err) {
  err = UNZ_OK;
  if (stepped_ >= count_) return false;
  // Never past the last entry counted: minizip would report the end of the
  // list there, or, with its count of 65,535, read on.
  if (stepped_ > 0) {
    err = unzGoToNextFile(archive_);
    if (err != UNZ_OK) return false;
  }
  // Counted only after the move succeeded: a failed step leaves stepped_ as it was.
  index = stepped_++;
  return true;
}

int ReadEntryInfo(unzFile archive, unz_file_info64& info) {
  return unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
}

int WalkEntries(unzFile archive, std::uint64_t count,
                const std::function<WalkStep(std::uint64_t index)>& visit) {
  EntryCursor cursor(archive, count);
  std::uint64_t index = 0;
  int err = UNZ_OK;
  while (cursor.Step(index, err)) {
    if (visit(index) == WalkStep::kStop) return UNZ_OK;
  }
  // With a count beyond the directory this is UNZ_END_OF_LIST_OF_FILE, not UNZ_OK.
  return err;
}

int WalkEntriesWithInfo(
    unzFile archive, std::uint64_t count,
    const std::function<WalkStep(std::uint64_t index, const unz_file_info64& info)>& visit) {
  return WalkEntries(archive, count, [&](std::uint64_t index) {
    unz_file_info64 info{};
    if (ReadEntryInfo(archive, info) != UNZ_OK) return WalkStep::kStop;
    return visit(index, info);
  });
}
