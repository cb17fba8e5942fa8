// Walking the entries of an open archive in directory order, from the entry
// it stands on. Every walk over a directory steps through here, so that each
// goes to the next entry the same way and stops after the same one.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include <unzip.h>

// A count for walks that go on until minizip reports the end of the directory.
constexpr std::uint64_t kUntilLastEntry = std::numeric_limits<std::uint64_t>::max();

// Stands an archive on its entries one after another, at most `count` of
// them. It keeps its place between steps, so a walk may also be taken an
// entry at a time.
class EntryCursor {
 public:
  // Steps onto nothing.
  EntryCursor() = default;
  EntryCursor(unzFile archive, std::uint64_t count) : archive_(archive), count_(count) {}

  // Stands the archive on the next entry and gives its index; the first step
  // stays on the entry it stands on already. False once `count` entries were
  // stepped onto, with `err` UNZ_OK, or when going to the next entry fails,
  // with minizip's error in `err`.
  bool Step(std::uint64_t& index, int& err);

  // How many entries were stepped onto.
  std::uint64_t Stepped() const { return stepped_; }

 private:
  unzFile archive_ = nullptr;
  std::uint64_t count_ = 0;
  std::uint64_t stepped_ = 0;
};

// Reads the information of the entry at hand, without its name, comment or
// extra field.
int ReadEntryInfo(unzFile archive, unz_file_info64& info);

enum class WalkStep { kNext, kStop };

// Visits at most `count` entries; the visitor reads what it needs of the
// entry the archive stands on. Returns minizip's error when going to the next
// entry ended the walk, UNZ_OK otherwise.
int WalkEntries(unzFile archive, std::uint64_t count,
                const std::function<WalkStep(std::uint64_t index)>& visit);

// The same, with each entry's information read for the visitor; an entry
// whose information cannot be read ends the walk without a word.
int WalkEntriesWithInfo(
    unzFile archive, std::uint64_t count,
    const std::function<WalkStep(std::uint64_t index, const unz_file_info64& info)>& visit);
