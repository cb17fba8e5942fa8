// RAVIvedudazarEdi: the application. Its whole life is the modal main window.
// Main thread.
#pragma once

#include <memory>

#include "app/settings.h"
#include "platform/instance_lock.h"

class RAVIvedudazarEdi {
 public:
  // The one-copy guard: a second copy of the program brings the running
  // copy's window forward, shows "请不要多开下载器" and queues the quit
  // request with exit code 1; its window then ends at once. The toolkit must be installed before. `settings` are what main read.
  explicit RAVIvedudazarEdi(const Settings& settings);
  ~RAVIvedudazarEdi() = default;
  RAVIvedudazarEdi(const RAVIvedudazarEdi&) = delete;
  RAVIvedudazarEdi& operator=(const RAVIvedudazarEdi&) = delete;

  // Runs the main window modally as the application's main window; always
  // false (the application ends afterwards).
  bool InitInstance();
  // The exit code of the quit request that ended the modal run.
  int exitCode() const { return m_exitCode; }

 private:
  const Settings m_settings;
  // The running copy's window is brought forward when another copy starts.
  std::unique_ptr<platform::ShowRequests> m_showRequests;
  int m_exitCode = 0;
};
