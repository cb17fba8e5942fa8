// The one-copy lock of the program, kept per executable file (by its real
// path): another executable file, even a copy of the same program, has its own.
#pragma once

#include <functional>
#include <memory>

namespace platform {

// Counts this process as a running copy of its executable for the rest of its
// life, refused or not, and tells whether it is the only one: false while any
// other process of the same executable lives. Two processes that start at the
// same moment cannot both be told true. Main thread, once per process.
bool ClaimSoleInstance();

// Asks the running copy of this executable to bring its window forward; does
// nothing when none listens. Main thread of a refused copy.
void AskRunningInstanceToShow();

// While it lives, the running copy's answer to AskRunningInstanceToShow:
// `show` is called on the UI thread from the window's own loop (a loop that
// never runs, as the terminal mode's, leaves the requests unanswered). Main
// thread, of the copy that was not refused.
class ShowRequests {
 public:
  explicit ShowRequests(std::function<void()> show);
  ~ShowRequests();
  ShowRequests(const ShowRequests&) = delete;
  ShowRequests& operator=(const ShowRequests&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
