#include "ui/window_calls.h"

#include "platform/thread_check.h"
#include "platform/toolkit.h"
#include "ui/main_dialog.h"

void WithMainDialog(const std::function<void(DEZIvuravoruzOvi&)>& work) {
  // Checked here too: once the modal run is over nobody serves the UI queue,
  // and a worker must not wait for it.
  if (MainDialog() == nullptr) return;
  platform::RunOnUiThread([&work] {
    platform::ExpectUiThread("WithMainDialog");
    DEZIvuravoruzOvi* dialog = MainDialog();
    if (dialog != nullptr && dialog->window() != nullptr) work(*dialog);
  });
}
