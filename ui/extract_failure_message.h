// What the user is told when unpacking failed. Pure; any thread.
#pragma once

#include <string>

#include "install/extract_failure.h"

// Out of space, the entry that could not be written and the system's reason,
// or a damaged archive; the general text when the pass said nothing.
std::string ExtractFailureMessage(const ExtractFailure& failure);
