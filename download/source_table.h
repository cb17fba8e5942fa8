// The addresses one file is fetched from: the manifest's own and the
// Metalink's mirrors, each with its own validators, backoff, connection cap
// and the speed it has shown. The transfer asks it which address a new
// request goes to and tells it how each request ended; a source that cannot
// serve the file is set aside for the run, and the others carry on. Pure: the
// clock is handed in; download worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "download/backoff.h"

class SourceTable {
 public:
  using Clock = std::chrono::steady_clock;

  struct Source {
    std::string url;
    // The validators of the bytes this address serves: those the size probe
    // saw, or those of its first answer.
    std::string etag;
    std::string lastModified;
    Backoff backoff;
    int cap = 1;   // connections at once; shrinks when the server says it is busy
    int busy = 0;  // connections with a request in flight
    int badPieces = 0;
    bool dropped = false;
    std::uint64_t bytes = 0;  // received from it in this run
    double connectionSeconds = 0;  // time its connections were in flight, summed
  };

  // `urls` in order of preference, duplicates removed by the caller; each
  // may hold `cap` connections at once.
  SourceTable(const std::vector<std::string>& urls, const RetryTiming& retry, int cap);

  int size() const { return static_cast<int>(sources_.size()); }
  Source& operator[](int index) { return sources_[static_cast<std::size_t>(index)]; }
  const Source& operator[](int index) const { return sources_[static_cast<std::size_t>(index)]; }
  const std::vector<Source>& all() const { return sources_; }

  // The source a new request goes to at `now`: one that is not set aside,
  // is under its cap and whose backoff lets it start, spreading connections
  // in proportion to the speed each source showed per connection (a source
  // not yet measured counts as the fastest). Sources in `avoid` are taken only
  // when `mayReuse` and no other one qualifies. -1 when none may start now.
  int Pick(Clock::time_point now, const std::set<int>& avoid, bool mayReuse) const;

  // A request to `index` began or ended; `now` keeps the time in flight.
  void Started(int index, Clock::time_point now);
  void Ended(int index, Clock::time_point now);
  void GotData(int index, std::uint64_t bytes);
  // The answer said the server is busy: fewer connections to it from now on.
  void Busy(int index);
  // An attempt failed (see Backoff::Failed); a source whose backoff gives up
  // is set aside.
  void Failed(int index, int generation, bool gotData, Clock::time_point now);
  // A piece from `index` did not match its hash. Of several sources, one
  // that did this twice is set aside; a lone source is kept.
  void BadPiece(int index);
  void Drop(int index) { sources_[static_cast<std::size_t>(index)].dropped = true; }

  // Whether any source is not set aside.
  bool AnyUsable() const;
  // Sources with a request in flight, for the status line.
  int InUse() const;
  // The sum of the caps of the sources not set aside.
  int Capacity() const;
  // Every source left is reconnecting (see Backoff::Reconnecting).
  bool Reconnecting() const;
  // How long a loop with nothing in flight may sleep before a source may start.
  long MillisecondsUntilDue(Clock::time_point now, long longest) const;

 private:
  void Account(Clock::time_point now);

  std::vector<Source> sources_;
  Clock::time_point accountedAt_{};
};
