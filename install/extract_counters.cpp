/*
 * Each method reads or changes values_ under one hold of the lock, so Read gives a path and byte
 * count that belong together.
 */
#include "install/extract_counters.h"

void ExtractCounters::ClearWritten() {
  std::lock_guard<std::mutex> guard(lock_);
  values_.name.clear();
  values_.bytes = 0;
}

void ExtractCounters::SetTotal(std::uint64_t total) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.total = total;
}

void ExtractCounters::Add(const char* name, std::int64_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.name = name;
  values_.bytes += static_cast<std::uint64_t>(bytes);
}

// Takes no lock itself: Set does, and std::mutex must not be locked twice by one thread.
void ExtractCounters::Reset() { Set(ExtractProgressValues()); }

void ExtractCounters::Set(const ExtractProgressValues& values) {
  std::lock_guard<std::mutex> guard(lock_);
  values_ = values;
}

ExtractProgressValues ExtractCounters::Read() const {
  std::lock_guard<std::mutex> guard(lock_);
  return values_;
}
