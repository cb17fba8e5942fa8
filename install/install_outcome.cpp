/*
 * Two independent process-wide slots: the outcome fits an atomic, while the runner's string needs
 * a mutex so that no copy meets an assignment halfway.
 */
#include "install/install_outcome.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<InstallOutcome> g_outcome{InstallOutcome::kNone};
std::mutex g_runnerLock;
std::string g_runner;  // guarded by g_runnerLock
}  // namespace

void SetInstallOutcome(InstallOutcome outcome) { g_outcome = outcome; }

InstallOutcome GetInstallOutcome() { return g_outcome.load(); }

void SetLauncherRunner(const std::string& runner) {
  std::lock_guard<std::mutex> guard(g_runnerLock);
  g_runner = runner;
}

// The copy is made before the guard lets go.
std::string GetLauncherRunner() {
  std::lock_guard<std::mutex> guard(g_runnerLock);
  return g_runner;
}
