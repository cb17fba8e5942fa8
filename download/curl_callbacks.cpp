/*
 * Body callbacks for libcurl: one collects text up to a limit, the other drops it.
 */
#include "download/curl_callbacks.h"

#include <string>

std::size_t WriteToBoundedText(char* data, std::size_t size, std::size_t count, void* target) {
  auto* bounded = static_cast<BoundedText*>(target);
  const std::size_t bytes = size * count;
  if (bounded->overflowed || bytes > bounded->limit - bounded->text.size()) {
    bounded->overflowed = true;
    // A count short of `bytes` makes libcurl fail the transfer.
    return 0;
  }
  bounded->text.append(data, bytes);
  return bytes;
}

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }
