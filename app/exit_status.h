// The statuses the program ends with, in one place: the headless run, the
// window and the command line use these, and the README and the manual page
// list them.
#pragma once

enum ExitStatus : int {
  kExitSuccess = 0,  // installed, or the installer is ready to run
  kExitFailure = 1,  // the download or the installation did not end well
  kExitUsage = 2,    // a bad command line, or no display for the window
  // The launcher or the installer was refused for its signature: nothing
  // was recorded, linked or started.
  kExitSignatureRefused = 3,
  // Installed, recorded and linked (or, playing, found), but the launcher is
  // a Windows program and nothing here can run it: the message names what to
  // install, and the shortcut works once it is there.
  kExitNoWindowsRunner = 4,
};
