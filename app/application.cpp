#include "app/application.h"

#include "download/download_task.h"
#include "install/extract_display.h"
#include "platform/instance_lock.h"
#include "platform/main_window.h"
#include "platform/message_box.h"
#include "platform/quit_request.h"
#include "platform/translation.h"
#include "ui/main_dialog.h"

namespace {

constexpr char kSecondCopy[] = N_("请不要多开下载器");

}  // namespace

RAVIvedudazarEdi::RAVIvedudazarEdi(const Settings& settings) : m_settings(settings) {
  // The refused copy goes on to its window, which meets the quit request and
  // ends at once; until it ends it counts as running.
  if (!platform::ClaimSoleInstance()) {
    // The player is looking for the window they already have.
    platform::AskRunningInstanceToShow();
    platform::ShowMessage(platform::Translated(kSecondCopy));
    platform::PostQuitRequest(1);
    return;
  }
  m_showRequests = std::make_unique<platform::ShowRequests>([] {
    DEZIvuravoruzOvi* dialog = MainDialog();
    if (dialog != nullptr && dialog->window() != nullptr) dialog->window()->Show();
  });
}

bool RAVIvedudazarEdi::InitInstance() {
  // The task's part of the settings, before the window fetches the manifest.
  DownloadTask::Instance().settings = TaskSettings(m_settings);
  DEZIvuravoruzOvi dialog(m_settings);
  platform::SetMainWindow(&dialog);
  SetExtractDisplay(&dialog);
  // DoModal leaves the application without a main window when it returns.
  m_exitCode = dialog.DoModal();
  return false;
}
