#include "platform/translation.h"

namespace platform {

// The Windows build carries no catalogues (its libraries have no gettext):
// it shows every text as written.
std::string CatalogueDirectory() { return std::string(); }

void StartTranslations(const std::string&) {}

const char* Translated(const char* text) { return text; }

}  // namespace platform
