#include "platform/open_detached.h"

#include <windows.h>

#include <shellapi.h>

#include <vector>

#include "platform/open_command.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// One argument as the C runtime's parser (CommandLineToArgvW's rules) will
// split it back out: quoted when it holds a blank or a quote, backslashes
// doubled only where they precede a quote.
void AppendQuoted(const std::wstring& argument, std::wstring& line) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += *it;
  }
  line += L'"';
}

}  // namespace

bool OpenDetached(const std::string& command, const std::string& target, const std::string& workDir) {
  const std::wstring directory = Wide(workDir);
  const wchar_t* inDirectory = directory.empty() ? nullptr : directory.c_str();
  const std::vector<std::string> words = OpenCommandArguments(command, target);
  if (words.size() == 1) {
    // The shell's handler for the file or address, as Explorer opens it.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Wide(target).c_str(), nullptr, inDirectory, SW_SHOWNORMAL));
    return result > 32;
  }
  std::wstring line;
  for (const std::string& word : words) {
    if (!line.empty()) line += L' ';
    AppendQuoted(Wide(word), line);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No handles of ours are inherited, and no console is shared: the program
  // lives on its own, as if the user had started it.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        inDirectory, &startup, &process)) {
    return false;
  }
  UniqueHandle thread(process.hThread);
  UniqueHandle child(process.hProcess);
  return true;
}

}  // namespace platform
