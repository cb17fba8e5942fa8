// How far the extraction has got, for the window's tick: the output path being
// written and the bytes written of the archive's total. The extraction worker
// writes them and the UI thread reads them, each call under the object's own
// lock, which is held only for the copy or the update.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct ExtractProgressValues {
  std::string name;         // output path of the entry being written
  std::uint64_t bytes = 0;  // uncompressed bytes written so far
  std::uint64_t total = 0;  // uncompressed bytes of the whole archive
};

class ExtractCounters {
 public:
  // A new pass: nothing written yet. The total stays until SetTotal.
  void ClearWritten();
  void SetTotal(std::uint64_t total);
  // One piece of `bytes` written to `name` (0 at the end of an entry).
  void Add(const char* name, std::int64_t bytes);
  // All three back to empty: a window that starts has shown nothing.
  void Reset();
  void Set(const ExtractProgressValues& values);
  ExtractProgressValues Read() const;

 private:
  mutable std::mutex lock_;
  ExtractProgressValues values_;
};
