// An archive unpacked while it is still arriving: every read of it waits at
// the gate until its bytes are there, and the pass tells of its progress
// entry by entry, so that what is installed and which bytes are still needed
// are known. Implemented by the install that runs beside the transfer; its
// calls come from the pass's thread.
#pragma once

#include <cstddef>

#include "install/extract_failure.h"
#include "install/zip_directory.h"
#include "platform/random_access_file.h"

class ArrivingArchive : public platform::ReadGate {
 public:
  // The directory is read (local headers not yet). False ends the pass at
  // once, with why in `failure`.
  virtual bool DirectoryRead(const ZipDirectory& directory, ExtractFailure& failure) = 0;
  enum class Next { kInstall, kPassOver, kStop };
  // Before the entry at `index` of the directory: install it, pass over it
  // (an earlier run installed it) or stop the pass (the transfer is over).
  virtual Next EntryBegins(std::size_t index) = 0;
  // After it: whether it was written whole (or deliberately skipped).
  virtual void EntryEnded(std::size_t index, bool done) = 0;

 protected:
  ~ArrivingArchive() = default;
};
