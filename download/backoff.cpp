#include "download/backoff.h"

#include <algorithm>

long Backoff::Delay() const {
  long delayMs = timing_.firstDelayMs;
  for (int i = 1; i < failuresWithoutData_ && delayMs < timing_.longestDelayMs; ++i) delayMs *= 2;
  return std::min(delayMs, timing_.longestDelayMs);
}

void Backoff::Started(Clock::time_point now) {
  if (recovering_) retryAt_ = now + std::chrono::milliseconds(Delay());
}

bool Backoff::Failed(int generation, bool gotData, Clock::time_point now) {
  const bool sameOutage = failuresWithoutData_ > 0 && generation != generation_;
  if (!gotData && !sameOutage) {
    ++generation_;
    ++failuresWithoutData_;
  }
  // A cut after some bytes spaces the next request out too: a server that
  // ends every answer early would otherwise be asked again at once, forever.
  if (!sameOutage) retryAt_ = std::max(retryAt_, now + std::chrono::milliseconds(Delay()));
  recovering_ = true;
  return failuresWithoutData_ < timing_.attemptsWithoutData;
}

long Backoff::MillisecondsUntilDue(Clock::time_point now, long longest) const {
  if (!recovering_) return longest;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(retryAt_ - now).count();
  return std::clamp<long>(static_cast<long>(wait), 1, longest);
}
