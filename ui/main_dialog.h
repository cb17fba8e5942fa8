// DEZIvuravoruzOvi: the program's only window, a caption-less skinned dialog
// of 904 x 584 pixels with the download controls and the activity page.
//
// Threads: every member function runs on the UI thread, and so every member
// is the UI thread's, except what ExtractDisplay shares with the extraction
// worker. The task callbacks reach the dialog from the workers only through
// WithMainDialog, which runs them on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "app/settings.h"
#include "install/extract_display.h"
#include "platform/bitmap.h"
#include "platform/window.h"
#include "ui/explorer.h"
#include "ui/skin_button.h"
#include "ui/skin_picture.h"

// The font of the directory field.
struct DialogFont {
  std::string face;
  int tenthsOfPoint = 0;
};

class DEZIvuravoruzOvi : public platform::WindowHandler, public ExtractDisplay {
 public:
  // `settings`: the activity service, its key, the trusted certificates, the
  // install record's store and the open command.
  explicit DEZIvuravoruzOvi(const Settings& settings);
  ~DEZIvuravoruzOvi() override;
  DEZIvuravoruzOvi(const DEZIvuravoruzOvi&) = delete;
  DEZIvuravoruzOvi& operator=(const DEZIvuravoruzOvi&) = delete;

  // Builds the window and its controls from the template with the toolkit in
  // use, binds the members and initialises them (OnInitDialog). False when
  // there is no toolkit. The window is not shown yet.
  bool Create();
  // Create, then the modal run until the quit request; returns its exit code
  // (-1 when the window could not be made). Either way the window is gone
  // afterwards, and the dialog is no longer the main window or the extraction
  // display.
  int DoModal();
  // The window while it exists, null otherwise.
  platform::Window* window() const { return m_window.get(); }
  // The control of that id (the status label is IDC_STATIC), or null.
  platform::Control* GetDlgItem(int id) const;

  bool OnInitDialog();
  void DoDataExchange();

  // The message map.
  void OnPaint(platform::DrawContext& context) override;
  platform::ControlColors OnCtlColor(const platform::Control& control) override;
  bool PreTranslateKey(platform::Key key) override;
  void OnCommand(int controlId) override;
  void OnEditChange(int controlId) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnTimer(int timerId) override;
  void OnNewWindow(const std::string& address) override;

  // Window commands.
  void OnBnClickedClose();
  void OnBnClickedMin();
  void OnBnClickedRun();
  void OnBnClickedBrowser();
  void OnEnChangeDir();

  // Starting and pausing the download.
  void OnBnClickedStart();
  void OnBnClickedPause();

  // The progress display, run by the one-second tick.
  void ShowDownloadProgress();
  void ShowExtractProgress();

  // Checks `program`, which the downloader fetched, on a worker; then starts
  // it (LaunchAcceptedProgram) when its signature is trusted, or tells the
  // user it was refused (CheckDownloadedProgram) and ends the program.
  // Returns at once; UI thread.
  void OpenDownloadedProgram(const std::string& program);
  // Starts `program`, whose signature was accepted, in the install directory
  // as the system runs it (platform/program_runner.h) on a worker, since wine
  // may first make its prefix; tells the player what went wrong, and then
  // ends the program. For the game's launcher (`launcher`) the window first
  // says the game is installed and starting, the install directory is
  // written where Windows programs read it, and the installation's outcome
  // is set. Returns at once; UI thread.
  void LaunchAcceptedProgram(const std::string& program, bool launcher);

  // After the extraction: removes the archive and, when the launcher's
  // signature is trusted, records the install directory, makes the desktop
  // shortcut and starts the launcher; then ends the program. Runs once; a
  // failed extraction keeps the archive, and it and a refused launcher
  // record, link and start nothing. UI thread.
  void CompleteInstallation();
  // Records the install directory in the downloader's own store; a record
  // that cannot be written is told, and completion goes on.
  void WriteInstallDir();
  // The shortcut starts the game through this program (--play), which checks
  // the launcher again before each start.
  void CreateDesktopShortcut();

  // Repaints the dialog's background under a control that paints none of its
  // own, so that its old text goes.
  void RepaintUnder(const platform::Control* control, bool erase, bool update);
  // The status label's text, with the skin under the old text repainted
  // (without erasing); `update` repaints at once.
  void SetStatusText(const std::string& text, bool update);
  // Which of the three large buttons is shown, in the order Start, Pause, Run.
  void ShowLargeButtons(bool start, bool pause, bool run);
  // Whether the directory field and its Browse button can be used.
  void EnableDirectoryChoice(bool enabled);

  int m_hIcon = 0;
  std::string m_uid;
  CMyButton m_btnRun;
  CMyButton m_btnStart;
  CMyButton m_btnPause;
  CMyButton m_btnBrowse;
  CExplorer1 m_browser;
  platform::Control* m_editDir = nullptr;
  DialogFont m_font;
  std::string m_statusText;
  std::string m_dirText;
  CMyButton m_btnClose;
  float m_progress = 0.0f;
  CMyPicture m_progressBar;
  CMyButton m_btnMin;
  int m_timerId = 0;
  platform::Bitmap m_bkBitmap;
  std::set<int> m_reportedPercents;
  // The service, key, certificates, store and open command the window uses.
  Settings m_settings;
  // m_extract, m_phase and m_extractSucceeded: ExtractDisplay.

 private:
  // Unbinds the members and closes the window; the controls go with it.
  void DestroyWindow();
  // Stops the tick and the transfer and asks the modal run to end, with exit
  // code 1: the end of Close, Run and the completed installation.
  void EndProgram();

  std::unique_ptr<platform::Window> m_window;
};

// The dialog while it is the application's main window; null before and
// after. Any thread.
DEZIvuravoruzOvi* MainDialog();
