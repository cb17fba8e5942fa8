// libcurl callbacks of the manifest fetch and the transfer, with libcurl's shapes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include <curl/curl.h>

// Text received up to a limit: a body longer than that is refused whole, so
// a server cannot make us hold whatever it sends.
struct BoundedText {
  std::string text;
  std::size_t limit = 0;
  bool overflowed = false;
};

// Appends the bytes to the BoundedText at `target`; past its limit it keeps
// nothing more and ends the transfer.
std::size_t WriteToBoundedText(char* data, std::size_t size, std::size_t count, void* target);
class Sha256;

// Where the transfer's bytes go: the partial file, and the running hash of
// the whole file when the manifest names one (null otherwise).
struct PartSink {
  std::FILE* file = nullptr;
  Sha256* hash = nullptr;
};

// Appends the bytes to the PartSink at `sink`, hashing what was written; a
// short write ends the transfer. Download worker thread.
std::size_t WriteToPartFile(char* data, std::size_t size, std::size_t count, void* sink);
// Accepts and keeps nothing.
std::size_t DiscardBody(char* data, std::size_t size, std::size_t count, void* unused);
// Publishes speed and received bytes; non-zero (abort) once a pause was asked.
// `easyHandle` is the transfer's easy handle. Download worker thread.
int OnTransferProgress(void* easyHandle, curl_off_t downloadTotal, curl_off_t downloadNow,
                       curl_off_t uploadTotal, curl_off_t uploadNow);
