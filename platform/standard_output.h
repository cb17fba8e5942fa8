// The terminal mode's own standard output, apart from what libraries print
// there: the archive code reports each folder it makes on standard output,
// which would break into the status line.
#pragma once

#include <cstdio>

namespace platform {

// Main thread, before anything prints on standard output. While it lives,
// file descriptor 1 (and so the C library's stdout, and the programs started
// meanwhile) goes to standard error when `keep` is set, and nowhere otherwise;
// out() writes where standard output went before.
class StandardOutputDiversion {
 public:
  explicit StandardOutputDiversion(bool keep);
  // Puts standard output back.
  ~StandardOutputDiversion();
  StandardOutputDiversion(const StandardOutputDiversion&) = delete;
  StandardOutputDiversion& operator=(const StandardOutputDiversion&) = delete;

  // The standard output the program was given; stdout itself when it could
  // not be set apart, and then nothing is diverted.
  std::FILE* out() const { return out_ != nullptr ? out_ : stdout; }

 private:
  std::FILE* out_ = nullptr;  // owns a duplicate of the original descriptor 1
  int saved_ = -1;            // another duplicate, put back as descriptor 1 at the end
};

}  // namespace platform
