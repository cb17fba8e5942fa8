// How the task's callbacks, which carry no context, reach the window.
#pragma once

#include <functional>

class DEZIvuravoruzOvi;

// Runs `work` on the UI thread with the main dialog while it still has its
// window, and waits for it; does nothing when there is none. The window is
// looked up again on the UI thread, so the controls cannot go away while
// `work` runs. Any thread.
void WithMainDialog(const std::function<void(DEZIvuravoruzOvi&)>& work);
