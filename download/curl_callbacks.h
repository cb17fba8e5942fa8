// libcurl callbacks of the manifest fetch, the size probe and the reports,
// with libcurl's shapes. The transfer's own are in piece_transfer.cpp.
#pragma once

#include <cstddef>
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
// Accepts and keeps nothing.
std::size_t DiscardBody(char* data, std::size_t size, std::size_t count, void* unused);
