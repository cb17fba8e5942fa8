/*
 * Splits the command at whitespace, quotes included as plain characters, and adds the target as
 * one last argument, spaces and all.
 */
#include "platform/open_command.h"

#include <sstream>

namespace platform {

std::vector<std::string> OpenCommandArguments(const std::string& command, const std::string& target) {
  std::vector<std::string> words;
  std::istringstream split(command);
  for (std::string word; split >> word;) words.push_back(word);
  if (words.empty()) return words;
  words.push_back(target);
  return words;
}

}  // namespace platform
