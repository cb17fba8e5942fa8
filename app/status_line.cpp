#include "app/status_line.h"

#include "install/utf8_text.h"

void StatusLine::Show(const std::string& text) {
  if (text.empty()) return;
  // The label shows the path being unpacked: an entry name from the archive
  // must not drive the terminal.
  const std::string shown = PrintableText(text);
  std::lock_guard<std::mutex> guard(lock_);
  if (terminal_) {
    // Back to the line's start, the text, then the rest of an older line cleared.
    std::fprintf(out_, "\r%s\033[K", shown.c_str());
    open_ = true;
  } else {
    std::fprintf(out_, "%s\n", shown.c_str());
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
