// Worker threads that nobody joins: their entry runs to its end on its own.
#pragma once

#include <functional>

namespace platform {

// Runs entry() on a new thread. Returns false when no thread could be started;
// the entry has then not run.
bool StartWorkerThread(void (*entry)());
// The same for an entry that carries its own context.
bool StartWorkerThread(std::function<void()> entry);

}  // namespace platform
