// orvane-test-timestamp-server CERT KEY TIME: the tests' Authenticode
// timestamp server (tests/support/timestamp_server.h) as a program of its
// own, for scripts that sign with `osslsigncode sign -t` (scripts/win-test).
// Countersigns with the authority's certificate and key (PEM files) at TIME
// (seconds since 1970), prints "listening on URL" and serves on 127.0.0.1
// until a signal ends it.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "tests/support/timestamp_server.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CERT KEY TIME\n", argv[0]);
    return 2;
  }
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  // Blocked before the server's thread starts, so only sigwait below sees them.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  const testing_support::CertPair authority{argv[1], argv[2]};
  testing_support::TimestampServer server(authority, std::atoll(argv[3]));
  std::printf("listening on %s\n", server.Url().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&ending, &signal);
  return 0;
}
