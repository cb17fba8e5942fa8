/*
 * Keeps the toolkit in use in one atomic pointer, which it does not own, and holds the call and
 * key handling built on the window interfaces.
 */
#include "platform/toolkit.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<Toolkit*> g_toolkit{nullptr};

}  // namespace

void InstallToolkit(Toolkit* toolkit) { g_toolkit = toolkit; }

Toolkit* ActiveToolkit() { return g_toolkit.load(); }

void RunOnUiThread(const std::function<void()>& call) {
  // Read once, so the null test and the call below use the same pointer even if another toolkit is
  // installed meanwhile.
  Toolkit* toolkit = ActiveToolkit();
  if (toolkit == nullptr) {
    call();
  } else {
    toolkit->RunOnUiThread(call);
  }
}

bool DispatchDialogKey(WindowHandler& handler, Key key) {
  // Asked first, so a dialog can keep Escape or Return from becoming a command.
  if (handler.PreTranslateKey(key)) return true;
  if (key == Key::kEscape) {
    handler.OnCommand(kCancelCommand);
    return true;
  }
  if (key == Key::kReturn) {
    handler.OnCommand(kOkCommand);
    return true;
  }
  return false;
}

}  // namespace platform
