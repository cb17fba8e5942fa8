// Numbers of the window's template, controls, bitmaps and icon.
#pragma once

// Controls.
// On Windows, windows.h (which curl.h includes) defines these two as the same
// numbers.
#ifndef IDOK
constexpr int IDOK = 1;        // Start
#endif
#ifndef IDCANCEL
constexpr int IDCANCEL = 2;    // Pause
#endif
constexpr int IDC_STATIC = -1; // the status label
constexpr int IDC_RUN = 1000;
constexpr int IDC_DIR = 1001;
constexpr int IDC_BROWSER_BUTTON = 1002;
constexpr int IDC_CLOSE = 1003;
constexpr int IDC_MIN = 1004;
constexpr int IDC_BROWSER = 1005;
constexpr int IDC_PROGRESS_TRACK = 1007;
constexpr int IDC_PROGRESS = 1008;
constexpr int IDC_DIR_FRAME = 1009;

// Icon and bitmaps (ui/res/NUMBER.png).
constexpr int IDR_MAINFRAME = 128;
constexpr int IDB_BACKGROUND = 130;
constexpr int IDB_CLOSE_NORMAL = 132, IDB_CLOSE_HOVER = 133, IDB_CLOSE_PRESSED = 134;
constexpr int IDB_PROGRESS_TRACK = 135;
constexpr int IDB_PROGRESS_FILL = 136;
constexpr int IDB_BROWSE_NORMAL = 137, IDB_BROWSE_HOVER = 138;
constexpr int IDB_MIN_HOVER = 139, IDB_MIN_NORMAL = 140, IDB_MIN_PRESSED = 141;
constexpr int IDB_RUN_HOVER = 142, IDB_RUN_NORMAL = 143, IDB_RUN_PRESSED = 144;
constexpr int IDB_START_HOVER = 145, IDB_START_NORMAL = 146, IDB_START_PRESSED = 147;
constexpr int IDB_PAUSE_HOVER = 148, IDB_PAUSE_NORMAL = 149, IDB_PAUSE_PRESSED = 150;
constexpr int IDB_DIR_FRAME = 151;
