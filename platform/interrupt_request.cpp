#include "platform/interrupt_request.h"

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void NoteInterrupt(int signal) {
  g_interrupted = 1;
  // Nothing more may be done in a handler; the next one is the player insisting.
  std::signal(signal, SIG_DFL);
}

}  // namespace

void CatchInterrupts() {
  std::signal(SIGINT, &NoteInterrupt);
  std::signal(SIGTERM, &NoteInterrupt);
}

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace platform
