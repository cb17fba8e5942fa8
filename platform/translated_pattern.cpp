#include "platform/translation.h"

#include <initializer_list>

namespace platform {
namespace {

// `pattern`'s translation with each "%s" replaced by the next value; a
// catalogue that lost a mark still shows the value, at the end.
std::string Filled(const char* pattern, std::initializer_list<const std::string*> values) {
  const std::string text = Translated(pattern);
  std::string result;
  std::size_t from = 0;
  for (const std::string* value : values) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) {
      result += text.substr(from) + *value;
      from = text.size();
      continue;
    }
    result += text.substr(from, at - from) + *value;
    from = at + 2;
  }
  if (from < text.size()) result += text.substr(from);
  return result;
}

}  // namespace

std::string Translated(const char* pattern, const std::string& value) { return Filled(pattern, {&value}); }

std::string Translated(const char* pattern, const std::string& first, const std::string& second) {
  return Filled(pattern, {&first, &second});
}

}  // namespace platform
