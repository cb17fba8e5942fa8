// Entry names on the terminal: the diagnostic lines print them with every
// control character replaced, so that a hostile name cannot drive the user's
// terminal, while the files and directories keep their real names.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/extract_run.h"
#include "tests/support/raw_zip.h"
#include "tests/support/sandbox.h"

using testing_support::Sandbox;

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kUtf8 = 1 << 11;

struct NameCase {
  const char* label;
  std::string name;
  std::uint16_t flags;
  std::uint16_t method;
  std::string lineStart;  // the line as printed: this, the install directory,
  std::string lineEnd;    // "/" and this
  bool createdAsNamed;    // the directory is there under its real name
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

// Nothing in `text` but printable UTF-8 and line ends.
bool OnlyPrintable(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7f) return false;
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      return false;
    }
  }
  return true;
}

class PrintedNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PrintedNameTest, ControlCharactersArePrintedAsQuestionMarks) {
  const NameCase& c = GetParam();
  Sandbox sandbox;
  fs::create_directory(sandbox / "game");
  testing_support::RawZipEntry entry{c.name, "", c.method, c.flags};
  testing_support::WriteFile(sandbox / "game/client.zip", testing_support::BuildRawZip({entry}));

  const auto run = testing_support::RunExtraction(sandbox / "game/client.zip");
  const std::string line = c.lineStart + (sandbox / "game/") + c.lineEnd + "\n";
  EXPECT_NE(run.printed.find(line), std::string::npos) << run.printed;
  EXPECT_TRUE(OnlyPrintable(run.printed)) << run.printed;
  EXPECT_EQ(fs::is_directory(sandbox / ("game/" + c.name)), c.createdAsNamed);
}

const char* const kCreating = "creating directory: ";

INSTANTIATE_TEST_SUITE_P(
    PrintedNames, PrintedNameTest,
    ::testing::Values(
        NameCase{"WindowTitle", "a\x1b]0;owned\x07/", kUtf8, 0, kCreating, "a?]0;owned?/", true},
        NameCase{"ClearScreen", "b\x1b[2J\r/", kUtf8, 0, kCreating, "b?[2J?/", true},
        NameCase{"Delete", "c\x7f/", kUtf8, 0, kCreating, "c?/", true},
        NameCase{"C1ControlInUtf8", "d\xc2\x9b" "31m/", kUtf8, 0, kCreating, "d?31m/", true},
        NameCase{"PrintableUtf8", "e\xe5\x9c\xb0\xe5\x9b\xbe/", kUtf8, 0, kCreating,
                 "e\xe5\x9c\xb0\xe5\x9b\xbe/", true},
        NameCase{"RefusedEntry", "f\x1b[1Am.pak", kUtf8, 93,
                 "unsupported compression method 93 (zstd) in ", "f?[1Am.pak", false},
        // Neither UTF-8 nor GBK: code page 437, whose control characters stay hidden.
        NameCase{"CodePage437", "g\x9b\x1b/", 0, 0, kCreating, "g\u00a2?/", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}  // namespace
