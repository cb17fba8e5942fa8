// How the installation ended, kept for the process after the window is gone:
// the window always ends with the same exit code, the terminal mode tells
// success from failure by this.
#pragma once

enum class InstallOutcome {
  kNone,              // no download finished (yet)
  kInstallerReady,    // an installer was downloaded and waits to be run
  kInstalled,         // the archive was unpacked and the installation completed
  kExtractionFailed,  // the archive could not be unpacked whole; it was kept
  kSignatureRefused,  // the launcher or the installer was refused: nothing recorded, linked or started
  kLauncherNotStarted,  // installed, but the open command could not start the launcher
  // Downloaded whole, but the name is neither an installer's nor an
  // archive's: the file is neither run nor unpacked.
  kNeitherRunNorUnpacked,
};

// Any thread.
void SetInstallOutcome(InstallOutcome outcome);
InstallOutcome GetInstallOutcome();
