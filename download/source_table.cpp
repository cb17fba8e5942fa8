/*
 * Spreads one file's requests over several addresses by measured speed and withdraws addresses
 * that keep failing. Pick only chooses; the caller then reports Started, GotData and Ended, and
 * those reports supply the load and speed that the next Pick weighs. Connection time is settled
 * for all sources at once whenever a request starts or ends. A dropped source keeps its place in
 * the vector, so indexes stay valid.
 */
#include "download/source_table.h"

#include <algorithm>

namespace {

// Of several sources, one that sent this many pieces that did not match
// serves another file, or damages what it serves.
constexpr int kBadPiecesPerSource = 2;
// Below this much time in flight a source's speed says nothing yet.
constexpr double kMeasuredAfterSeconds = 0.5;

}  // namespace

SourceTable::SourceTable(const std::vector<std::string>& urls, const RetryTiming& retry, int cap) {
  for (const std::string& url : urls) {
    Source source{url, std::string(), std::string(), Backoff(retry)};
    source.cap = std::max(1, cap);
    sources_.push_back(std::move(source));
  }
}

// Adds the time since the last call, multiplied by each source's busy count: two connections over
// three seconds add six. It must therefore run before a busy count changes, or the past interval
// would be charged at the new count.
void SourceTable::Account(Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - accountedAt_).count();
  // The first call has no earlier moment to measure from and only sets the clock.
  if (accountedAt_ != Clock::time_point{}) {
    for (Source& source : sources_) source.connectionSeconds += seconds * source.busy;
  }
  accountedAt_ = now;
}

int SourceTable::Pick(Clock::time_point now, const std::set<int>& avoid, bool mayReuse) const {
  // Bytes per second per connection; an unmeasured source gets the best seen
  // (or 1), so that every source is tried early.
  std::vector<double> speed(sources_.size(), 0.0);
  double best = 0;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const Source& source = sources_[i];
    if (source.connectionSeconds >= kMeasuredAfterSeconds) {
      speed[i] = static_cast<double>(source.bytes) / source.connectionSeconds;
      best = std::max(best, speed[i]);
    }
  }
  int chosen = -1;
  double chosenLoad = 0;
  // The first pass looks only at sources outside `avoid`. The second looks only at those in it,
  // and runs only if the first found none and `mayReuse` allows it.
  for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
    if (pass == 1 && !mayReuse) break;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      const Source& source = sources_[i];
      const bool avoided = avoid.count(static_cast<int>(i)) != 0;
      if (source.dropped || source.busy >= source.cap || !source.backoff.MayStart(now)) continue;
      if ((pass == 0) == avoided) continue;
      const double weight = speed[i] > 0 ? speed[i] : (best > 0 ? best : 1.0);
      // The connections it would have, against what it is worth.
      const double load = (source.busy + 1) / weight;
      // The lowest load wins. At 300 and 100 bytes per second per connection, with 1 and 0 busy,
      // the loads are 2/300 and 1/100, so the faster source gets a second connection before the
      // slower one gets its first. A tie keeps the earlier source, which respects the order of
      // preference.
      if (chosen < 0 || load < chosenLoad) {
        chosen = static_cast<int>(i);
        chosenLoad = load;
      }
    }
  }
  return chosen;
}

void SourceTable::Started(int index, Clock::time_point now) {
  Account(now);
  Source& source = sources_[static_cast<std::size_t>(index)];
  ++source.busy;
  source.backoff.Started(now);
}

void SourceTable::Ended(int index, Clock::time_point now) {
  Account(now);
  Source& source = sources_[static_cast<std::size_t>(index)];
  if (source.busy > 0) --source.busy;
}

void SourceTable::GotData(int index, std::uint64_t bytes) {
  Source& source = sources_[static_cast<std::size_t>(index)];
  source.bytes += bytes;
  source.backoff.GotData();
}

void SourceTable::Busy(int index) {
  Source& source = sources_[static_cast<std::size_t>(index)];
  // With a cap of 8 and 3 in flight the cap falls to 3; a further call with 3 still in flight
  // makes it 2. It stays at least 1, so the source can still be tried, and no method here raises
  // it again.
  source.cap = std::max(1, std::min(source.cap - 1, source.busy));
}

void SourceTable::Failed(int index, int generation, bool gotData, Clock::time_point now) {
  Source& source = sources_[static_cast<std::size_t>(index)];
  if (!source.backoff.Failed(generation, gotData, now)) source.dropped = true;
}

void SourceTable::BadPiece(int index) {
  Source& source = sources_[static_cast<std::size_t>(index)];
  // The count is never reset, so bad pieces add up even with good ones between them.
  if (++source.badPieces >= kBadPiecesPerSource && sources_.size() > 1) source.dropped = true;
}

bool SourceTable::AnyUsable() const {
  return std::any_of(sources_.begin(), sources_.end(), [](const Source& source) { return !source.dropped; });
}

int SourceTable::InUse() const {
  return static_cast<int>(
      std::count_if(sources_.begin(), sources_.end(), [](const Source& source) { return source.busy > 0; }));
}

int SourceTable::Capacity() const {
  int capacity = 0;
  for (const Source& source : sources_) {
    if (!source.dropped) capacity += source.cap;
  }
  return capacity;
}

bool SourceTable::Reconnecting() const {
  // Also true when every source is dropped, so AnyUsable is needed to tell waiting from having
  // nothing left.
  return std::all_of(sources_.begin(), sources_.end(),
                     [](const Source& source) { return source.dropped || source.backoff.Reconnecting(); });
}

long SourceTable::MillisecondsUntilDue(Clock::time_point now, long longest) const {
  // `longest` is the ceiling, and the answer when all sources are dropped.
  long wait = longest;
  for (const Source& source : sources_) {
    if (!source.dropped) wait = std::min(wait, source.backoff.MillisecondsUntilDue(now, longest));
  }
  return wait;
}
