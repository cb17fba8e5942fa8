// orvane-demo-server: serves a manifest, a file and the activity service on
// 127.0.0.1 for the demo and the tests. Prints "listening on
// http://127.0.0.1:PORT" once it accepts. The signing key is never printed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>

#include "tools/demo_server/demo_server.h"

namespace {

// A signal handler may portably write only a volatile sig_atomic_t, so this flag is all that
// passes from OnSignal to the wait loop in main.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag; the shutdown itself runs in main, since little else may be called from
// inside a handler.
void OnSignal(int) { g_stop = 1; }

void PrintUsage() {
  std::fprintf(stderr,
               "usage: orvane-demo-server [--port N] (--file PATH | --virtual-size BYTES)\n"
               "         [--name NAME] [--manifest-file PATH]\n"
               "         [--drop-after BYTES] [--stall-after BYTES] [--no-length] [--ignore-range]\n"
               "         [--status CODE] [--get-status CODE] [--stall-head] [--stall-manifest]\n"
               "         [--reports FILE] [--signing-key-file FILE] [--stall-reports]\n"
               "         [--rate BYTES_PER_SECOND] [--manifest-signature-file PATH]\n"
               "         [--busy-above GETS] [--metalink-file PATH]\n");
}

// The key's first line. A file rather than an argument, because arguments
// are visible to every user of the machine.
bool ReadKeyFile(const std::string& path, std::string& key) {
  std::ifstream in(path, std::ios::binary);
  // getline drops the '\n' but keeps a '\r', so a key saved as "abc\r\n" arrives as "abc\r" and is
  // trimmed to "abc" below. A blank first line fails, even when later lines hold text.
  if (!in || !std::getline(in, key)) return false;
  if (!key.empty() && key.back() == '\r') key.pop_back();
  return !key.empty();
}

}  // namespace

int main(int argc, char** argv) {
  demo::Options options;
  demo::Server server;
  // A reference into the server, so the fault options take effect there directly, while the rest
  // travel in options to Start.
  demo::Faults& faults = server.faults();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    // Moves i on to the value, so call it once per option and only after hasValue. With "--port
    // 8080" at 1 and 2, i becomes 2 and the loop goes on at 3. An option missing its value falls
    // through to the usage message.
    auto value = [&]() { return std::string(argv[++i]); };
    if (arg == "--port" && hasValue) {
      options.port = std::atoi(value().c_str());
    } else if (arg == "--file" && hasValue) {
      options.filePath = value();
    } else if (arg == "--virtual-size" && hasValue) {
      options.virtualSize = std::strtoull(value().c_str(), nullptr, 10);
    } else if (arg == "--name" && hasValue) {
      options.fileName = value();
    } else if (arg == "--manifest-file" && hasValue) {
      options.manifestFile = value();
    } else if (arg == "--manifest-signature-file" && hasValue) {
      options.manifestSignatureFile = value();
    } else if (arg == "--metalink-file" && hasValue) {
      options.metalinkFile = value();
    } else if (arg == "--drop-after" && hasValue) {
      faults.dropAfter = std::atoll(value().c_str());
    } else if (arg == "--stall-after" && hasValue) {
      faults.stallAfter = std::atoll(value().c_str());
    } else if (arg == "--no-length") {
      faults.noLength = true;
    } else if (arg == "--ignore-range") {
      faults.ignoreRange = true;
    } else if (arg == "--status" && hasValue) {
      // Sets both statuses, so order matters: "--status 500 --get-status 404" answers GET with
      // 404, while the reverse order leaves 500 for both.
      faults.headStatus = faults.getStatus = std::atoi(value().c_str());
    } else if (arg == "--get-status" && hasValue) {
      faults.getStatus = std::atoi(value().c_str());
    } else if (arg == "--stall-head") {
      faults.stallHead = true;
    } else if (arg == "--stall-manifest") {
      faults.stallManifest = true;
    } else if (arg == "--stall-reports") {
      faults.stallReports = true;
    } else if (arg == "--busy-above" && hasValue) {
      faults.busyAbove = std::atoi(value().c_str());
    } else if (arg == "--rate" && hasValue) {
      options.bytesPerSecond = std::strtoull(value().c_str(), nullptr, 10);
    } else if (arg == "--reports" && hasValue) {
      options.reportsPath = value();
    } else if (arg == "--signing-key-file" && hasValue) {
      // An unusable key file ends the run instead of falling back to the environment.
      if (!ReadKeyFile(value(), options.signingKey)) {
        std::fprintf(stderr, "orvane-demo-server: cannot read a key from the key file\n");
        return 2;
      }
    } else {
      PrintUsage();
      return 2;
    }
  }
  // Without a key file, the same variable the downloader reads, so that one
  // setting serves both; without either, the build's default.
  const char* keyFromEnvironment = std::getenv("ORVANE_SIGNING_KEY");
  // The key file wins: ReadKeyFile never succeeds with an empty key, so empty here means no file
  // was given.
  if (options.signingKey.empty() && keyFromEnvironment != nullptr) options.signingKey = keyFromEnvironment;
  // A virtual size of 0, or one that does not parse as a number, counts as not given.
  if (options.filePath.empty() && options.virtualSize == 0) {
    PrintUsage();
    return 2;
  }

  // Installed before Start, so a signal that arrives during startup sets the flag and the loop
  // below ends at once in an orderly Stop.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!server.Start(options)) {
    std::fprintf(stderr, "orvane-demo-server: cannot listen or read the file\n");
    return 1;
  }
  std::printf("listening on %s\n", server.BaseUrl().c_str());
  // Stdout into a pipe is fully buffered; without the flush, a script waiting for this line would
  // see nothing while the process sleeps in pause.
  std::fflush(stdout);
  while (g_stop == 0) pause();
  server.Stop();
  return 0;
}
