// The command line, checked before anything starts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "app/settings_table.h"

namespace {

using Action = Options::Action;

// The fields headless, verbose and directory count only when action is kRun. The row with
// --headless and -h therefore lists headless as false without claiming anything about it.
struct OptionsCase {
  std::vector<std::string> arguments;
  Action action;
  bool headless;
  bool verbose;
  std::string directory;
  std::string error;  // a part of it
};

// Brackets around each argument make empty ones and those with spaces visible in a failure
// message.
void PrintTo(const OptionsCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) *out << '[' << argument << ']';
}

class ParseOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ParseOptionsTest, ReadsWhatWasTyped) {
  const OptionsCase& c = GetParam();
  const Options options = ParseOptions(c.arguments);
  EXPECT_EQ(options.action, c.action);
  // Only a part of the message is compared, so its wording can change around the offending
  // argument. An empty part would match any message, so each row that expects a usage error needs
  // some text here.
  if (c.action == Action::kUsageError) {
    EXPECT_NE(options.error.find(c.error), std::string::npos) << options.error;
  }
  // For help, version and usage errors the remaining fields are left unchecked.
  if (c.action != Action::kRun) return;
  EXPECT_EQ(options.headless, c.headless);
  EXPECT_EQ(options.verbose, c.verbose);
  EXPECT_EQ(options.directory, c.directory);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseOptionsTest,
    ::testing::Values(OptionsCase{{}, Action::kRun, false, false, "", ""},
                      OptionsCase{{"--headless"}, Action::kRun, true, false, "", ""},
                      OptionsCase{{"--headless", "--dir", "/x y", "--verbose"}, Action::kRun, true, true, "/x y", ""},
                      OptionsCase{{"--dir=/x", "--headless"}, Action::kRun, true, false, "/x", ""},
                      OptionsCase{{"--dir", "games"}, Action::kRun, false, false, "games", ""},
                      // A folder may be named like an option: --dir takes the next argument whole.
                      OptionsCase{{"--dir", "--verbose"}, Action::kRun, false, false, "--verbose", ""},
                      OptionsCase{{"--help"}, Action::kHelp, false, false, "", ""},
                      OptionsCase{{"--headless", "-h"}, Action::kHelp, false, false, "", ""},
                      OptionsCase{{"--bogus", "--help"}, Action::kUsageError, false, false, "", "--bogus"},
                      OptionsCase{{"--version"}, Action::kVersion, false, false, "", ""},
                      OptionsCase{{"--bogus"}, Action::kUsageError, false, false, "", "unknown option --bogus"},
                      OptionsCase{{"-x"}, Action::kUsageError, false, false, "", "unknown option -x"},
                      OptionsCase{{"--headless", "/games"}, Action::kUsageError, false, false, "", "/games"},
                      OptionsCase{{"--headless", "--dir"}, Action::kUsageError, false, false, "", "--dir needs"},
                      OptionsCase{{"--dir="}, Action::kUsageError, false, false, "", "--dir needs"},
                      OptionsCase{{"--dir", ""}, Action::kUsageError, false, false, "", "--dir needs"},
                      OptionsCase{{""}, Action::kUsageError, false, false, "", "unexpected argument"}));

// Every setting of the table, and every option, is in the help.
TEST(HelpTextTest, NamesEveryOptionAndEverySettingWithItsDefault) {
  const std::string help = HelpText(SettingRows());
  // Searching backwards from position 0 can match only at the very start, so this demands that the
  // help opens with the usage line.
  EXPECT_EQ(help.rfind(UsageLine() + "\n", 0), 0u);
  for (const char* option : {"--headless", "--dir DIR", "--dir=DIR", "--verbose", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  for (const SettingRow& row : SettingRows()) {
    // The two spaces in front and the line end behind tie the match to a line ending in exactly
    // this name, so a longer name that contains it does not count.
    EXPECT_NE(help.find(std::string("  ") + row.name + "\n"), std::string::npos) << row.name;
    // The meaning may be wrapped: every word of it is there, in order.
    std::size_t at = help.find(std::string("  ") + row.name + "\n");
    const std::string meaning = row.meaning;
    // Takes the meaning apart at its spaces and looks for each word from the place of the previous
    // match, so line breaks between words do not matter. For "the folder", from is 0 and then 4;
    // the last word has no space behind it, so to becomes 10, from becomes 11 and the loop ends. A
    // word that is not found leaves npos in at, which also ends the loop and fails the check
    // below.
    for (std::size_t from = 0; from < meaning.size() && at != std::string::npos;) {
      std::size_t to = meaning.find(' ', from);
      if (to == std::string::npos) to = meaning.size();
      at = help.find(meaning.substr(from, to - from), at);
      from = to + 1;
    }
    EXPECT_NE(at, std::string::npos) << row.name;
    EXPECT_NE(help.find(std::string("Values: ") + row.range), std::string::npos) << row.name;
    // A setting with an empty default is not required to show one.
    if (!row.defaultValue.empty()) {
      EXPECT_NE(help.find("Default: " + row.defaultValue), std::string::npos) << row.name;
    }
  }
  // The spaces on both sides keep a digit inside a larger number or a word from passing as an exit
  // status.
  for (const char* status : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "}) EXPECT_NE(help.find(status), std::string::npos) << status;
  std::size_t lineStart = 0;
  for (std::size_t end; (end = help.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
    // Columns, counting UTF-8 characters: a terminal of 100 shows every line whole.
    std::size_t columns = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and add nothing. A two-byte character
    // such as C3 A9 counts once: C3 masked with C0 gives C0, while A9 gives 80.
    for (std::size_t i = lineStart; i < end; ++i) columns += (static_cast<unsigned char>(help[i]) & 0xC0) != 0x80;
    EXPECT_LE(columns, 100u) << help.substr(lineStart, end - lineStart);
  }
}

}  // namespace
