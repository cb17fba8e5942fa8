#include "platform/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

StandardOutputDiversion::StandardOutputDiversion(bool keep) {
  std::fflush(stdout);
  const int forOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (forOut < 0) return;
  out_ = ::fdopen(forOut, "w");
  if (out_ == nullptr) {
    ::close(forOut);
    return;
  }
  saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int target = keep ? STDERR_FILENO : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ < 0 || target < 0 || ::dup2(target, STDOUT_FILENO) < 0) {
    if (target > STDERR_FILENO) ::close(target);
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    std::fclose(out_);
    out_ = nullptr;
    return;
  }
  if (target > STDERR_FILENO) ::close(target);
  // What goes to standard error with --verbose comes as whole lines, in order
  // with the rest of standard error.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

StandardOutputDiversion::~StandardOutputDiversion() {
  if (out_ == nullptr) return;
  std::fflush(stdout);
  std::fclose(out_);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

}  // namespace platform
