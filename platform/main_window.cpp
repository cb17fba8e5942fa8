/*
 * One atomic pointer, so setting and reading need no lock; the window is not owned.
 */
#include "platform/main_window.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<WindowHandler*> g_mainWindow{nullptr};

}  // namespace

void SetMainWindow(WindowHandler* window) { g_mainWindow = window; }

WindowHandler* MainWindow() { return g_mainWindow.load(); }

}  // namespace platform
