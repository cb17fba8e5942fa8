// The main window's template: its controls in their order, the top one first.
#pragma once

#include "platform/window.h"

const platform::DialogTemplate& MainDialogTemplate();
