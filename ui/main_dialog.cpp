#include "ui/main_dialog.h"

#include "download/download_task.h"
#include "download/task_slots.h"
#include "platform/current_directory.h"
#include "platform/main_window.h"
#include "platform/message_box.h"
#include "platform/quit_request.h"
#include "platform/thread_check.h"
#include "platform/toolkit.h"
#include "platform/translation.h"
#include "platform/web_address.h"
#include "report/installation_id.h"
#include "report/request_signing.h"
#include "ui/dialog_template.h"
#include "ui/manifest_failure.h"
#include "ui/resource_ids.h"
#include "ui/task_callbacks.h"
#include "ui/text_limits.h"

namespace {

constexpr int kWindowWidth = 904;
constexpr int kWindowHeight = 584;
constexpr char kWindowTitle[] = N_("Orvane下载器");
constexpr char kManifestFailed[] = N_("获取下载信息失败，请至官网下载最新版本的下载器");
// A signed manifest past its expires= time: an old one replayed, or a server
// not updated; either way the player needs the current downloader or site.
constexpr char kManifestExpired[] = N_("下载信息已过期，请至官网下载最新版本的下载器");

// Pixel layout, in the dialog's client coordinates.
constexpr platform::Rect kCloseRect{868, 12, 26, 26};
constexpr platform::Rect kMinRect{833, 12, 26, 26};
// Start, Pause and Run share one place; one pixel wider than their bitmaps.
constexpr platform::Rect kLargeButtonRect{692, 523, 141, 51};
constexpr platform::Rect kBrowserRect{286, 61, 526, 390};
constexpr platform::Point kProgressTrackOrigin{266, 477};
constexpr platform::Rect kProgressRect{274, 484, 552, 10};
constexpr platform::Rect kStatusRect{270, 503, 550, 20};
constexpr platform::Point kDirFrameOrigin{266, 533};
constexpr platform::Rect kDirRect{272, 541, 365, 26};
constexpr platform::Rect kBrowseRect{642, 541, 29, 25};

}  // namespace

DEZIvuravoruzOvi* MainDialog() {
  return dynamic_cast<DEZIvuravoruzOvi*>(platform::MainWindow());
}

DEZIvuravoruzOvi::DEZIvuravoruzOvi(const Settings& settings)
    : m_hIcon(IDR_MAINFRAME), m_settings(settings) {
  g_downloadThread = false;
  g_extractThread = false;
}

DEZIvuravoruzOvi::~DEZIvuravoruzOvi() {
  // The window is gone and the application has no main window any more, so
  // the stop callback that Pause runs finds none. Nothing waits for the worker.
  if (g_downloadThread.load()) OnBnClickedPause();
  DestroyWindow();
}

void DEZIvuravoruzOvi::DestroyWindow() {
  for (CMyButton* button : {&m_btnRun, &m_btnStart, &m_btnPause, &m_btnBrowse, &m_btnClose, &m_btnMin}) {
    button->Attach(nullptr);
  }
  m_progressBar.Attach(nullptr);
  m_browser.Attach(nullptr);
  m_editDir = nullptr;
  m_window.reset();
}

platform::Control* DEZIvuravoruzOvi::GetDlgItem(int id) const {
  return m_window ? m_window->GetControl(id) : nullptr;
}

bool DEZIvuravoruzOvi::Create() {
  platform::Toolkit* toolkit = platform::ActiveToolkit();
  if (toolkit == nullptr) return false;
  m_window = toolkit->CreateDialogWindow(MainDialogTemplate(), *this);
  if (!m_window) return false;
  OnInitDialog();
  return true;
}

int DEZIvuravoruzOvi::DoModal() {
  const int exitCode = Create() ? m_window->RunModal() : -1;
  // The window goes with the modal run (or with a failed start), before the
  // dialog object does, and the application has no main window from then on:
  // late callbacks of a worker find none.
  if (platform::MainWindow() == this) platform::SetMainWindow(nullptr);
  if (FindExtractDisplay() == this) SetExtractDisplay(nullptr);
  DestroyWindow();
  return exitCode;
}

void DEZIvuravoruzOvi::DoDataExchange() {
  m_btnRun.Attach(GetDlgItem(IDC_RUN));
  m_btnStart.Attach(GetDlgItem(IDOK));
  m_btnPause.Attach(GetDlgItem(IDCANCEL));
  m_btnBrowse.Attach(GetDlgItem(IDC_BROWSER_BUTTON));
  m_browser.Attach(GetDlgItem(IDC_BROWSER));
  m_editDir = GetDlgItem(IDC_DIR);
  m_btnClose.Attach(GetDlgItem(IDC_CLOSE));
  m_progressBar.Attach(GetDlgItem(IDC_PROGRESS));
  m_btnMin.Attach(GetDlgItem(IDC_MIN));
}

bool DEZIvuravoruzOvi::OnInitDialog() {
  platform::ExpectUiThread(__func__);
  DoDataExchange();
  m_window->SetIcon(m_hIcon);

  DownloadTask& task = DownloadTask::Instance();
  task.SetOnStarted(&OnDownloadStarted);
  task.SetOnStopped(&OnDownloadStopped);
  task.SetOnFinished(&OnDownloadFinished);

  // Empty when the identifier file can be neither read nor made; the page is
  // still shown.
  m_uid = LoadOrCreateUid(m_settings.uidFile, m_settings.oldUidFile);

  m_window->SetTitle(platform::Translated(kWindowTitle));
  m_window->Resize(kWindowWidth, kWindowHeight);

  m_btnClose.SetBitmaps(IDB_CLOSE_NORMAL, IDB_CLOSE_HOVER, IDB_CLOSE_PRESSED);
  m_btnClose.control()->SetRect(kCloseRect);
  m_btnMin.SetBitmaps(IDB_MIN_NORMAL, IDB_MIN_HOVER, IDB_MIN_PRESSED);
  m_btnMin.control()->SetRect(kMinRect);
  m_btnStart.SetBitmaps(IDB_START_NORMAL, IDB_START_HOVER, IDB_START_PRESSED);
  m_btnStart.control()->SetRect(kLargeButtonRect);
  m_btnStart.control()->Show(true);
  m_btnPause.SetBitmaps(IDB_PAUSE_NORMAL, IDB_PAUSE_HOVER, IDB_PAUSE_PRESSED);
  m_btnPause.control()->SetRect(kLargeButtonRect);
  m_btnPause.control()->Show(false);
  m_btnRun.SetBitmaps(IDB_RUN_NORMAL, IDB_RUN_HOVER, IDB_RUN_PRESSED);
  m_btnRun.control()->SetRect(kLargeButtonRect);
  m_btnRun.control()->Show(false);

  const std::string pageAddress =
      BuildActivityPageUrl(m_settings.activityUrl, m_settings.signingKey, m_uid);
  m_browser.control()->SetRect(kBrowserRect);
  m_browser.Navigate(pageAddress);

  GetDlgItem(IDC_PROGRESS_TRACK)->MoveTo(kProgressTrackOrigin);

  m_progress = 0.0f;
  m_progressBar.control()->SetRect(kProgressRect);
  m_progressBar.m_bitmap.Load(IDB_PROGRESS_FILL);
  m_progressBar.m_fraction = m_progress;
  m_progressBar.control()->Show(false);

  m_statusText.clear();
  GetDlgItem(IDC_STATIC)->SetRect(kStatusRect);

  m_dirText = m_settings.startDirectory.empty() ? platform::CurrentDirectory() : m_settings.startDirectory;
  m_font = DialogFont{"宋体", 130};
  GetDlgItem(IDC_DIR_FRAME)->MoveTo(kDirFrameOrigin);
  m_editDir->SetTextLimit(static_cast<int>(kMaxPathCharacters));
  m_editDir->SetText(m_dirText);
  m_editDir->SetRect(kDirRect);
  m_editDir->SetFont(m_font.face, m_font.tenthsOfPoint);

  m_btnBrowse.SetBitmaps(IDB_BROWSE_NORMAL, IDB_BROWSE_HOVER, IDB_BROWSE_HOVER);
  m_btnBrowse.control()->SetRect(kBrowseRect);

  m_window->Update();

  m_timerId = 0;
  m_reportedPercents.clear();

  m_bkBitmap.Load(IDB_BACKGROUND);

  m_extract.Reset();
  m_phase = kPhaseNone;

  if (DownloadTask::Instance().FetchManifest()) return true;
  platform::ShowMessage(platform::Translated(task.manifestExpired ? kManifestExpired : kManifestFailed),
                        ManifestFailureReason(m_settings, task.manifestFailure));
  platform::PostQuitRequest(1);
  return false;
}

void DEZIvuravoruzOvi::OnPaint(platform::DrawContext& context) {
  // A minimised window is not painted on this desktop: the taskbar shows the
  // icon the window was given. The window keeps the size OnInitDialog gives
  // it, so painting asks the window system for nothing.
  context.StretchBlit(m_bkBitmap, {0, 0, kWindowWidth, kWindowHeight});
}

platform::ControlColors DEZIvuravoruzOvi::OnCtlColor(const platform::Control& control) {
  platform::ControlColors colors;
  if (control.id() == IDC_STATIC) {
    colors.transparent = true;
    colors.hasTextColor = true;
    colors.red = colors.green = colors.blue = 255;
  } else if (control.id() == IDC_DIR) {
    colors.transparent = true;
  }
  return colors;
}

bool DEZIvuravoruzOvi::PreTranslateKey(platform::Key key) {
  // Enter would reach the dialog as Start, or the page; it does nothing here.
  return key == platform::Key::kReturn;
}

void DEZIvuravoruzOvi::OnCommand(int controlId) {
  switch (controlId) {
    case IDC_CLOSE: OnBnClickedClose(); break;
    case IDC_MIN: OnBnClickedMin(); break;
    case IDC_RUN: OnBnClickedRun(); break;
    // Enter is filtered; Escape and the window's close come as IDCANCEL and
    // only pause.
    case IDOK: OnBnClickedStart(); break;
    case IDCANCEL: OnBnClickedPause(); break;
    case IDC_BROWSER_BUTTON: OnBnClickedBrowser(); break;
    default: break;
  }
}

void DEZIvuravoruzOvi::OnEditChange(int controlId) {
  if (controlId == IDC_DIR) OnEnChangeDir();
}

void DEZIvuravoruzOvi::OnNewWindow(const std::string& address) {
  // Pages open their links in this view: no second window. Only web pages:
  // a page must not make the view open local files or other schemes.
  if (!platform::IsWebAddress(address)) return;
  m_browser.Navigate(address);
  m_window->Show();
}

void DEZIvuravoruzOvi::RepaintUnder(const platform::Control* control, bool erase, bool update) {
  if (control == nullptr || !m_window) return;
  m_window->Invalidate(control->GetRect(), erase);
  if (update) m_window->Update();
}

void DEZIvuravoruzOvi::SetStatusText(const std::string& text, bool update) {
  platform::Control* label = GetDlgItem(IDC_STATIC);
  label->SetText(text);
  RepaintUnder(label, false, update);
}

void DEZIvuravoruzOvi::ShowLargeButtons(bool start, bool pause, bool run) {
  m_btnStart.control()->Show(start);
  m_btnPause.control()->Show(pause);
  m_btnRun.control()->Show(run);
}

void DEZIvuravoruzOvi::EnableDirectoryChoice(bool enabled) {
  m_editDir->Enable(enabled);
  m_btnBrowse.control()->Enable(enabled);
}
