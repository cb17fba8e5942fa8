// Whether players would start the program a published file holds (the
// launcher at the top of an archive) or is (an installer).
#pragma once

#include <string>

#include "platform/code_signature.h"

// Empty when players trusting `trusted` would start it, or when `name` (the
// name players save the file under) is neither an archive's nor an
// installer's; else why not, naming the program. Reads the launcher out of
// the archive into a temporary file to check it.
std::string UnstartableProgram(const std::string& file, const std::string& name,
                               const platform::TrustedCerts& trusted);
