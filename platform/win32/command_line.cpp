/*
 * Takes the arguments from the process's wide command line rather than argv, as UTF-8 and without
 * the program name; a failed split gives none.
 */
#include "platform/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace platform {

std::vector<std::string> CommandLineArguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace platform
