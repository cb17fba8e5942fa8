// When the transfer may send its next request after failed ones. Every rule of
// spacing out requests lives here, so that no failing server, whatever it
// answers, gets more than a few requests a second from us. Pure: the clock is
// handed in; download worker thread.
#pragma once

#include <chrono>

// How the transfer rides out a bad link. The defaults are the real values;
// tests shorten them.
struct RetryTiming {
  long silenceMs = 20000;        // a connection that brings nothing this long is made again
  long firstDelayMs = 500;       // the wait before a reconnection, doubled for each further one
  long longestDelayMs = 2000;    // in a row without a byte, up to this
  int attemptsWithoutData = 10;  // failed attempts in a row without a byte that stop the run
};

class Backoff {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Backoff(const RetryTiming& timing) : timing_(timing) {}

  // Requests begun now belong to this generation: the connections that one
  // outage ends together count as one failure.
  int Generation() const { return generation_; }
  // Whether a request may begin at `now`. After a failure, requests begin one
  // at a time, each after the delay, until one of them ends well.
  bool MayStart(Clock::time_point now) const { return !recovering_ || now >= retryAt_; }
  void Started(Clock::time_point now);
  // An attempt begun in `generation` ended without its bytes (an error, a cut,
  // silence, a busy or failing server). False once the attempts in a row
  // without a byte are used up: the link is given up.
  bool Failed(int generation, bool gotData, Clock::time_point now);
  // A byte arrived: the link works, whatever failed before.
  void GotData() { failuresWithoutData_ = 0; }
  // An attempt brought all it was asked for: requests need no spacing any more.
  void EndedWell() { recovering_ = false; }

  // Nothing arrives and a connection is being made again.
  bool Reconnecting() const { return failuresWithoutData_ > 0; }
  // How long a loop with nothing in flight may sleep before MayStart changes.
  long MillisecondsUntilDue(Clock::time_point now, long longest) const;

 private:
  long Delay() const;

  RetryTiming timing_;
  int generation_ = 0;
  int failuresWithoutData_ = 0;
  bool recovering_ = false;
  Clock::time_point retryAt_{};
};
