#include "install/install_outcome.h"

#include <atomic>

namespace {
std::atomic<InstallOutcome> g_outcome{InstallOutcome::kNone};
}  // namespace

void SetInstallOutcome(InstallOutcome outcome) { g_outcome = outcome; }

InstallOutcome GetInstallOutcome() { return g_outcome.load(); }
