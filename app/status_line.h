// The status line of the terminal mode: on a terminal each status text
// rewrites one line, otherwise each is a line of its own, so that a log or a
// pipe gets whole lines.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// Any thread: the status texts come from the UI thread and the workers, and
// the line is ended from wherever a message is shown.
class StatusLine {
 public:
  // Writes to `out`, which outlives the status line, as to a terminal when
  // `terminal` is set.
  StatusLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // Writes one status text; an empty one leaves the line as it is.
  void Show(const std::string& text);
  // Ends the line being rewritten on a terminal, so that what is printed next
  // starts a line of its own.
  void End();

 private:
  std::FILE* const out_;
  const bool terminal_;
  std::mutex lock_;  // one write at a time, and open_
  bool open_ = false;
};
