#include "app/status_line.h"

void StatusLine::Show(const std::string& text) {
  if (text.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (terminal_) {
    // Back to the line's start, the text, then the rest of an older line cleared.
    std::fprintf(out_, "\r%s\033[K", text.c_str());
    open_ = true;
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  std::fflush(out_);
}

void StatusLine::End() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!open_) return;
  std::fprintf(out_, "\n");
  std::fflush(out_);
  open_ = false;
}
