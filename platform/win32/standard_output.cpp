/*
 * Diverts descriptor 1 for the object's lifetime: out_ still reaches the original output, while
 * other writes to stdout go to standard error with `keep`, else to NUL. A failed setup leaves out_
 * null, and the destructor then does nothing.
 */
#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

namespace platform {

namespace {
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;
}  // namespace

StandardOutputDiversion::StandardOutputDiversion(bool keep) {
  std::fflush(stdout);
  const int forOut = ::_dup(kStandardOutput);
  if (forOut < 0) return;
  out_ = ::_fdopen(forOut, "w");
  if (out_ == nullptr) {
    ::_close(forOut);
    return;
  }
  saved_ = ::_dup(kStandardOutput);
  const int target = keep ? kStandardError : ::_open("NUL", _O_WRONLY);
  // _dup2 returns 0 on success here, not the new descriptor as on POSIX.
  if (saved_ < 0 || target < 0 || ::_dup2(target, kStandardOutput) != 0) {
    if (target > kStandardError) ::_close(target);
    if (saved_ >= 0) ::_close(saved_);
    saved_ = -1;
    std::fclose(out_);
    out_ = nullptr;
    return;
  }
  if (target > kStandardError) ::_close(target);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

StandardOutputDiversion::~StandardOutputDiversion() {
  if (out_ == nullptr) return;
  // Flushed before descriptor 1 is restored, or leftover text would reach the original output.
  std::fflush(stdout);
  std::fclose(out_);
  ::_dup2(saved_, kStandardOutput);
  ::_close(saved_);
}

}  // namespace platform
