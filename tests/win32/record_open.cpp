// orvane-win-record-open FILE ARGS...: the open command of the tests under
// Wine. Appends the working directory and the arguments it was started with
// to FILE, one tab-separated UTF-8 line, instead of opening anything (the
// demo launcher is a 32-bit program, which these machines cannot run).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/current_directory.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
  if (arguments.empty()) return 2;
  std::string line = platform::CurrentDirectory();
  for (std::size_t i = 1; i < arguments.size(); ++i) line += '\t' + arguments[i];
  line += '\n';
  platform::FileHandle file = platform::OpenOwnFileForUpdate(arguments[0]);
  std::uint64_t end = 0;
  return file && platform::GetOwnFileSize64(arguments[0], end) &&
                 platform::WriteAt(file.get(), end, line.data(), line.size())
             ? 0
             : 1;
}
