// An Authenticode timestamp server on 127.0.0.1 for `osslsigncode sign -t`:
// it countersigns the signature value it is sent with a timestamp
// authority's key, at a time fixed by the test.
#pragma once

#include <string>
#include <thread>

#include <httplib.h>

#include "tests/support/signing_fixture.h"

namespace testing_support {

class TimestampServer {
 public:
  // Listens until it goes; `time` is the signing time it puts in.
  TimestampServer(const CertPair& authority, long long time);
  ~TimestampServer();
  TimestampServer(const TimestampServer&) = delete;
  TimestampServer& operator=(const TimestampServer&) = delete;

  std::string Url() const;

 private:
  httplib::Server http_;
  std::thread thread_;
  int port_ = -1;
};

}  // namespace testing_support
