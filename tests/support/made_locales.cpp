/*
 * Runs localedef for two locales on first use and keeps the directory's path for the rest of the
 * process, so later calls cost nothing. LanguageEnvironment() builds on that path.
 */
#include "tests/support/made_locales.h"

#include <cstdlib>
#include <memory>

#include "tests/support/sandbox.h"

namespace testing_support {

const std::string& MadeLocales() {
  static const std::unique_ptr<Sandbox> sandbox = std::make_unique<Sandbox>();
  static const std::string made = [] {
    for (const char* locale : {"en_US", "zh_CN"}) {
      const std::string command = std::string("localedef -i ") + locale + " -f UTF-8 '" + sandbox->path().string() +
                                  "/" + locale + ".UTF-8' >/dev/null 2>&1";
      // One failure gives up on both locales, and the empty result is kept, so localedef is not
      // tried again.
      if (std::system(command.c_str()) != 0) return std::string();
    }
    return sandbox->path().string();
  }();
  return made;
}

std::map<std::string, std::string> LanguageEnvironment(const std::string& lang, const std::string& language) {
  // An empty LC_ALL or LANGUAGE counts as unset.
  return {{"LOCPATH", MadeLocales()}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", lang}, {"LANGUAGE", language}};
}

}  // namespace testing_support
