// A program started by a test, with its own environment, directory and output
// files; killed when the object goes.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class ChildProcess {
 public:
  // Starts `arguments` (the program first) in `workDir` with this process's
  // environment changed by `environment`; standard output and error go to the
  // two files.
  ChildProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
               const std::string& workDir, const std::string& outPath, const std::string& errPath);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits for the end, up to a generous `seconds`; its exit status, or -1 when
  // a signal ended it or it had to be killed.
  int Wait(double seconds = 120);
  // SIGKILL, then reaps it.
  void Kill();
  // Sends `signal` (SIGINT, say) and leaves the rest to Wait.
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
};

}  // namespace testing_support
