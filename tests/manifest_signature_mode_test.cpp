// The manifest signature mode a build chooses (cmake/ManifestSignatureMode.cmake,
// which Settings.cmake calls): with trusted certificates compiled in and no
// mode asked for, a signature is required. Asked of the CMake function
// itself, so no second build is needed.
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "build_settings.h"

namespace {

struct ModeCase {
  const char* name;
  const char* requested;      // ORVANE_MANIFEST_SIGNATURE
  const char* compiledInPem;  // ORVANE_TRUSTED_CERTS_PEM
  const char* mode;           // empty: the configuration stops
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ManifestSignatureMode : public ::testing::TestWithParam<ModeCase> {};

struct Answer {
  bool exited = false;
  int status = -1;
  std::string output;  // the mode and a newline
};

// Runs the function in CMake's script mode.
Answer ModeFor(const std::string& requested, const std::string& compiledInPem) {
  const std::string command = std::string("'") + ORVANE_CMAKE + "' '-DREQUESTED=" + requested +
                              "' '-DCOMPILED_IN_PEM=" + compiledInPem + "' -P '" + ORVANE_SOURCE_DIR +
                              "/cmake/ManifestSignatureMode.cmake' 2>/dev/null";
  Answer answer;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return answer;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) answer.output += buffer;
  const int status = pclose(pipe);
  answer.exited = WIFEXITED(status);
  answer.status = WEXITSTATUS(status);
  return answer;
}

TEST_P(ManifestSignatureMode, PublisherBuildsRequireASignatureUnlessToldOtherwise) {
  const ModeCase& c = GetParam();
  const Answer answer = ModeFor(c.requested, c.compiledInPem);
  ASSERT_TRUE(answer.exited);
  if (*c.mode == '\0') {
    EXPECT_NE(answer.status, 0) << answer.output;
  } else {
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.output, std::string(c.mode) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManifestSignatureMode,
    ::testing::Values(ModeCase{"compiled_in_certificates", "", "/etc/publisher/ca.pem", "required"},
                      ModeCase{"no_compiled_in_certificates", "", "", "optional"},
                      ModeCase{"compiled_in_but_optional_asked", "optional", "/etc/publisher/ca.pem", "optional"},
                      ModeCase{"required_asked_without_certificates", "required", "", "required"},
                      ModeCase{"unknown_mode", "sometimes", "/etc/publisher/ca.pem", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// This build's default is what the function chose for this build's values.
TEST(ManifestSignatureModeOfThisBuild, IsTheFunctionsChoice) {
  EXPECT_EQ(ModeFor(ORVANE_REQUESTED_MANIFEST_SIGNATURE, ORVANE_COMPILED_IN_TRUSTED_CERTS_PEM).output,
            std::string(ORVANE_DEFAULT_MANIFEST_SIGNATURE) + "\n");
}

}  // namespace
