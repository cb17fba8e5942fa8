#include "platform/translation.h"

#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <clocale>

#include "platform/directories.h"
#include "platform/own_program.h"

namespace platform {
namespace {

constexpr char kDomain[] = "orvane-downloader";

std::string ProgramDirectory() {
  const std::string program = OwnProgramPath();
  return program.empty() ? program : program.substr(0, program.rfind('/'));
}

}  // namespace

std::string CatalogueDirectory() {
  const std::string program = ProgramDirectory();
  if (program.empty()) return std::string();
  const std::string beside = program + "/locale";
  if (LookUpPath(beside) == PathKind::kDirectory) return beside;
  return program + "/../share/locale";
}

void StartTranslations(const std::string& directory) {
  // Only the language: numbers and the rest of the C locale stay, so that
  // what the program parses and prints for machines reads the same everywhere.
  std::setlocale(LC_MESSAGES, "");
  if (!directory.empty()) ::bindtextdomain(kDomain, directory.c_str());
  // The texts are UTF-8 inside the program whatever the locale's character set.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Translated(const char* text) {
  // The empty text would fetch the catalogue's header.
  if (text == nullptr || *text == '\0') return text;
  return ::dgettext(kDomain, text);
}

}  // namespace platform
