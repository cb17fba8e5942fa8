// nginx as a test's file server on 127.0.0.1: one process (no workers), its
// configuration, logs and temporary folders in a folder of the test's own,
// killed when the object goes.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace testing_support {

class NginxServer {
 public:
  // Serves the files of `root` at a free port; `directives` go into the
  // server block (limit_rate, say). False when nginx did not come up.
  bool Start(const std::string& root, const std::string& workDir, const std::string& directives = std::string());
  // Kills it at once: its open connections end with a reset.
  void Stop();
  std::string Url(const std::string& name) const;
  // Each request's Range header (or "-"), one a line, in the order they came.
  std::string RangesLog() const;
  // Each request as it ended, one a line: the time it ended and how long it
  // took (seconds), method, path, status, body bytes sent and the Range
  // header (or "-").
  std::string RequestsLog() const;

 private:
  std::string workDir_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// An address on 127.0.0.1 where nothing listens.
std::string DeadUrl(const std::string& name);

}  // namespace testing_support
