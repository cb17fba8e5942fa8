// Process-wide slots of the task's operations, null while nothing holds them.
// The operation that fills a slot owns the handle; the slot only tells others
// that a transfer is under way.
#pragma once

#include <atomic>
#include <cstdio>

#include <curl/curl.h>

extern std::atomic<CURL*> g_easyHandle;
extern std::atomic<CURLM*> g_multiHandle;
extern std::atomic<std::FILE*> g_partFile;

// Set while the download or the extraction worker runs. The starter sets its
// marker before the thread can run, and the thread clears it as its last step.
extern std::atomic<bool> g_downloadThread;
extern std::atomic<bool> g_extractThread;
