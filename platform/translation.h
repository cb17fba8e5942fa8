// The player's language. Texts shown to players are written in the program
// as they are shown by default (the window's Chinese, the terminal's English)
// and looked up in the catalogue of the locale's language; a language without
// a catalogue, or a system without catalogues, shows them as written.
#pragma once

#include <string>

// Marks a text for the catalogue where it is defined, away from where it is
// shown (a constant, a table); Translated() looks it up at the time of use.
#ifndef N_
#define N_(text) text
#endif

namespace platform {

// The program's catalogue directory: "locale" beside the program, as a build
// tree has it, else "../share/locale" from the program, as an installation has
// it whatever its prefix; empty where catalogues are not used. Main thread.
std::string CatalogueDirectory();

// Takes the language from the environment (LC_ALL, LC_MESSAGES, LANG and
// LANGUAGE, as every program does) and the catalogues from `directory`.
// Main thread, at start, before any other thread runs.
void StartTranslations(const std::string& directory);

// `text` in the player's language, or `text` itself. The result lives as
// long as the program. Any thread.
const char* Translated(const char* text);

// The translation of `pattern` with its one "%s" replaced by `value`, which
// is taken as it is (a path may hold a '%'): for texts whose word order is
// the language's. Any thread.
std::string Translated(const char* pattern, const std::string& value);
// The same with two marks, filled in their order.
std::string Translated(const char* pattern, const std::string& first, const std::string& second);

}  // namespace platform
