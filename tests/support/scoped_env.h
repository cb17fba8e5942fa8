// Sets an environment variable for the life of the object, restoring what was
// there before: for what the platform layer looks up itself, such as the XDG
// desktop directory. The program's own settings are handed in instead.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace testing_support
