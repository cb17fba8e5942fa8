// Why a pass over an archive did not write every entry: the first failure,
// which decides what the user is told and whether the archive is worth
// keeping.
#pragma once

#include <string>

struct ExtractFailure {
  enum class Kind {
    kNone,
    kNoSpace,          // the disk is full, or would be: the archive is fine
    kEntryNotWritten,  // an entry could not be created or written, or was refused
                       // (see `reason`): the archive is fine
    kDamaged,          // the archive cannot be read whole: it must be fetched again
  };
  Kind kind = Kind::kNone;
  std::string entry;  // output path of the entry, when one failed
  int error = 0;      // the system's code (platform::LastFileError), 0 when none
  // Why an entry was refused rather than failed to be written, as the pass
  // printed it (e.g. "unsupported compression method 14 (LZMA)"); empty
  // for failures of the disk.
  std::string reason;

  // Keeps the first failure: the rest often follow from it.
  void Record(Kind failed, const std::string& failedEntry = std::string(), int failedError = 0,
              const std::string& failedReason = std::string()) {
    if (kind != Kind::kNone) return;
    kind = failed;
    entry = failedEntry;
    error = failedError;
    reason = failedReason;
  }
};
