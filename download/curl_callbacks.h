// libcurl callbacks of the manifest fetch and the transfer, with libcurl's shapes.
#pragma once

#include <cstddef>

#include <curl/curl.h>

// Appends the bytes to the std::string at `target`.
std::size_t WriteToString(char* data, std::size_t size, std::size_t count, void* target);
// Appends the bytes to the FILE* `stream`; a short write ends the transfer.
// Download worker thread.
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* stream);
// Accepts and keeps nothing.
std::size_t DiscardBody(char* data, std::size_t size, std::size_t count, void* unused);
// Publishes speed and received bytes; non-zero (abort) once a pause was asked.
// `easyHandle` is the transfer's easy handle. Download worker thread.
int OnTransferProgress(void* easyHandle, curl_off_t downloadTotal, curl_off_t downloadNow,
                       curl_off_t uploadTotal, curl_off_t uploadNow);
