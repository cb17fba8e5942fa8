// The manifest's checks: size=, sha256= and expires=, each read from the line
// that starts with its key, and the UTC times expires= is written in.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "download/utc_time.h"
#include "tests/support/task_fixture.h"

namespace {

using testing_support::ResetTask;

// Ends in \r\n, so a case can append its own key lines straight after it.
const std::string kHead = "[section]\r\nurl=http://h/dl/c.zip\r\nfile=c.zip\r\n";
// 64 hex digits, the second half in uppercase, to see that the stored hash comes out in lowercase.
const std::string kHash = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

// In the expectations, -1 and the empty string stand for a value that was not taken, whether its
// key was absent or refused.
struct ChecksCase {
  const char* name;
  std::string text;
  bool parsed;
  double size;
  std::string sha256;
  bool expired;
};

void PrintTo(const ChecksCase& c, std::ostream* out) { *out << c.name; }

class ManifestChecks : public ::testing::TestWithParam<ChecksCase> {};

TEST_P(ManifestChecks, ReadEachKeyFromItsOwnLine) {
  const ChecksCase& c = GetParam();
  DownloadTask& task = ResetTask();
  EXPECT_EQ(task.ParseManifest(c.text), c.parsed);
  // In the expired case this is 5 even though ParseManifest returns false: size= is still
  // recorded, while url and fileName stay empty.
  EXPECT_EQ(task.expectedSize, c.size);
  EXPECT_EQ(task.expectedSha256, c.sha256);
  EXPECT_EQ(task.manifestExpired, c.expired);
  // Nothing of an expired manifest is taken.
  if (c.expired) {
    EXPECT_EQ(task.url, "");
    EXPECT_EQ(task.fileName, "");
  }
}

// kHash in lowercase; the two have to be changed together.
const std::string kLowerHash = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The names become part of the test names, so gtest needs them unique and made of letters, digits
// and underscores. short_hash drops one digit, leaving 63 of the 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestChecks,
    ::testing::Values(
        ChecksCase{"none", kHead, true, -1, "", false},
        ChecksCase{"size_and_hash", kHead + "size=1234\r\nsha256=" + kHash + "\r\n", true, 1234, kLowerHash, false},
        // An address whose query holds the keys shadows nothing.
        ChecksCase{"keys_in_the_query",
                   "[section]\r\nurl=http://h/get?size=1&sha256=" + kHash + "&expires=x\r\nfile=c.zip\r\n"
                   "size=99\r\n",
                   true, 99, "", false},
        ChecksCase{"keys_in_the_query_only", "[section]\r\nurl=http://h/get?size=abc\r\nfile=c.zip\r\n", true, -1,
                   "", false},
        ChecksCase{"garbled_size", kHead + "size=12x\r\n", false, -1, "", false},
        ChecksCase{"short_hash", kHead + "sha256=" + kHash.substr(1) + "\r\n", false, -1, "", false},
        ChecksCase{"expires_later", kHead + "expires=2999-01-01T00:00:00Z\r\n", true, -1, "", false},
        ChecksCase{"expired", kHead + "size=5\r\nexpires=2001-02-03T04:05:06Z\r\n", false, 5, "", true},
        ChecksCase{"expires_garbled", kHead + "expires=tomorrow\r\n", false, -1, "", false},
        ChecksCase{"expires_with_offset", kHead + "expires=2999-01-01T00:00:00+08:00\r\n", false, -1, "", false},
        ChecksCase{"expires_in_a_value_only", "[section]\r\nurl=http://h/?expires=2001-02-03T04:05:06Z\r\n"
                   "file=c.zip\r\n", true, -1, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// seconds counts from 1970-01-01T00:00:00Z and is compared only where valid is true.
struct TimeCase {
  const char* text;
  bool valid;
  long long seconds;
};

// For 2000-02-29T12:34:56Z the sum is 11016 days * 86400 = 951782400, plus 45296 seconds of that
// day, which gives 951827696. 2147483648 is one more than a signed 32-bit integer holds.
// +2000-01-01T00:00:0Z has 20 characters like the valid form, so a check of the length alone would
// let it through.
TEST(UtcTime, ReadsOnlyThePlainUtcForm) {
  const TimeCase cases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"2000-02-29T12:34:56Z", true, 951827696},
      {"2038-01-19T03:14:08Z", true, 2147483648LL},
      {"9999-12-31T23:59:59Z", true, 253402300799LL},
      {"2001-02-29T00:00:00Z", false, 0},  // no leap day
      {"2000-13-01T00:00:00Z", false, 0},
      {"2000-01-01T24:00:00Z", false, 0},
      {"2000-01-01T00:60:00Z", false, 0},
      {"2000-01-01T00:00:60Z", false, 0},
      {"1969-12-31T23:59:59Z", false, 0},
      {"2000-01-01 00:00:00Z", false, 0},
      {"2000-01-01T00:00:00", false, 0},
      {"2000-01-01T00:00:00z", false, 0},
      {"2000-01-01T00:00:00.5Z", false, 0},
      {"+2000-01-01T00:00:0Z", false, 0},
      {"", false, 0},
  };
  for (const TimeCase& c : cases) {
    // No case expects -7, so a parser that returned true without setting seconds would be noticed.
    long long seconds = -7;
    EXPECT_EQ(ParseUtcTime(c.text, seconds), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
      // Valid texts must come back unchanged, so parsing and formatting have to agree on one form.
      EXPECT_EQ(FormatUtcTime(seconds), c.text);
    }
  }
}

}  // namespace
