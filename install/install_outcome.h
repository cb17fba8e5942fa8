// How the installation ended, kept for the process after the window is gone:
// the window always ends with the same exit code, the terminal mode tells
// success from failure by this.
#pragma once

#include <string>

enum class InstallOutcome {
  kNone,              // no download finished (yet)
  kInstallerReady,    // an installer was downloaded and waits to be run
  kInstalled,         // the archive was unpacked and the installation completed
  kExtractionFailed,  // the archive could not be unpacked whole; it was kept
  kSignatureRefused,  // the launcher or the installer was refused: nothing recorded, linked or started
  kLauncherNotStarted,  // installed, but the launcher could not be started
  // Installed, recorded and linked, but the launcher is a Windows program
  // and nothing here runs it (no wine, or no 32-bit wine for a 32-bit one).
  kNoWindowsRunner,
  // Downloaded whole, but the name is neither an installer's nor an
  // archive's: the file is neither run nor unpacked.
  kNeitherRunNorUnpacked,
};

// Any thread.
void SetInstallOutcome(InstallOutcome outcome);
InstallOutcome GetInstallOutcome();

// What started the launcher (wine, or the open command), for the terminal's
// last line; empty until it was started. Any thread.
void SetLauncherRunner(const std::string& runner);
std::string GetLauncherRunner();
