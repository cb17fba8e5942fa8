// The locales the language tests run the program in. A test machine often
// has none but C, so they are made from the system's locale sources with
// localedef, once per test process, into a directory that LOCPATH names.
#pragma once

#include <map>
#include <string>

namespace testing_support {

// The directory holding en_US.UTF-8 and zh_CN.UTF-8; empty when localedef
// could not make them (the locales package missing, say).
const std::string& MadeLocales();

// The environment that gives a program started by a test the language of
// `lang` (LANG) and, when not empty, `language` (LANGUAGE), with the locales
// above: what ProgramEnvironment pins is undone.
std::map<std::string, std::string> LanguageEnvironment(const std::string& lang, const std::string& language);

}  // namespace testing_support
