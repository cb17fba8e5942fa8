// Start and Pause of the download.
#include "ui/main_dialog.h"

// The validation of the directory, the worker start and the resume come with
// the download controls; until then the buttons are bound and do nothing.
void DEZIvuravoruzOvi::OnBnClickedStart() {}

void DEZIvuravoruzOvi::OnBnClickedPause() {}
