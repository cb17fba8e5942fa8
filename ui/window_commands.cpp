// Close, Min, Run and Browse, the directory field's repaint, and dragging the
// caption-less window by its background.
#include "download/download_task.h"
#include "platform/current_directory.h"
#include "platform/quit_request.h"
#include "platform/translation.h"
#include "ui/main_dialog.h"

namespace {

constexpr char kPickerTitle[] = N_("请选择安装目录：");

}  // namespace

void DEZIvuravoruzOvi::OnBnClickedClose() { EndProgram(); }

void DEZIvuravoruzOvi::OnBnClickedMin() { m_window->Minimize(); }

void DEZIvuravoruzOvi::OnBnClickedRun() {
  // Pressed once: the program ends when the check is done.
  m_btnRun.control()->Enable(false);
  OpenDownloadedProgram(DownloadTask::Instance().FinalFilePath());
}

void DEZIvuravoruzOvi::EndProgram() {
  // m_timerId keeps its value: nothing starts the timer again after this.
  if (m_timerId != 0) m_window->KillTimer(m_timerId);
  OnBnClickedPause();
  platform::PostQuitRequest(1);
}

void DEZIvuravoruzOvi::OnBnClickedBrowser() {
  // Opened where the player is: the folder in the field, written plainly.
  std::string path = platform::NormalisedPath(platform::AbsolutePath(m_editDir->GetText()));
  if (!m_window->PickFolder(platform::Translated(kPickerTitle), path)) return;
  // m_dirText stays: Start reads the field.
  m_editDir->SetText(path);
  RepaintUnder(m_editDir, false, true);
}

void DEZIvuravoruzOvi::OnEnChangeDir() { RepaintUnder(m_editDir, true, true); }

void DEZIvuravoruzOvi::OnLButtonDown(unsigned /*flags*/, platform::Point /*point*/) {
  // Moves outside the window still arrive while the button is held.
  m_window->SetCapture();
}

void DEZIvuravoruzOvi::OnLButtonUp(unsigned /*flags*/, platform::Point /*point*/) {
  m_window->ReleaseCapture();
}

void DEZIvuravoruzOvi::OnMouseMove(unsigned flags, platform::Point point) {
  // The anchor: where the cursor was last seen without the left button held
  // alone, normally where it went down.
  static platform::Point s_lastMousePos;
  if (flags == platform::kMouseLeft && point != s_lastMousePos) {
    const int dx = point.x - s_lastMousePos.x;
    const int dy = point.y - s_lastMousePos.y;
    const platform::Rect rect = m_window->GetRect();
    // The window follows the cursor, which so comes back to the anchor in
    // client coordinates: the next move again gives the offset since this one.
    m_window->MoveTo({rect.x + dx, rect.y + dy});
    return;
  }
  s_lastMousePos = point;
}
