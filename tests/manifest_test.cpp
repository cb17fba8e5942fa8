/*
 * Checks how manifest text becomes a task's address and file name, first from strings in memory
 * and then through a demo server that runs inside the test. Parsing writes straight into the task
 * and can leave earlier values standing, so a test calls ResetTask before it looks at the fields.
 * The fetching tests start the server, point the task's manifest setting at it and then call
 * FetchManifest, which reports failure through its return value.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "tests/support/task_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

using testing_support::ResetTask;

// The fields url and fileName are what the task holds afterwards, and they are compared even when
// parsed is false. A failed parse can still fill one of them: in url_missing the result is false,
// yet the name client.zip is stored.
struct ManifestCase {
  const char* name;
  std::string text;
  bool parsed;
  std::string url;
  std::string fileName;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// ManifestCase. Failure messages then show the case name.
void PrintTo(const ManifestCase& c, std::ostream* out) { *out << c.name; }

const std::string kUrl = "http://files.example.com/dl/client.zip";

// In name_with_nul the zero byte is added as a one-character std::string, because a literal
// converted from const char* would end at it. In key_right_after_header the url key does not begin
// a line and is passed over, while the file line below it is still read.
std::vector<ManifestCase> ManifestCases() {
  return {
      {"crlf", "[section]\r\nurl=" + kUrl + "\r\nfrom=web\r\nfile=client.zip\r\n", true, kUrl,
       "client.zip"},
      {"lf", "[section]\nurl=" + kUrl + "\nfrom=web\nfile=client.zip\n", true, kUrl, "client.zip"},
      {"lone_cr", "[section]\rurl=" + kUrl + "\rfile=client.zip\r", true, kUrl, "client.zip"},
      {"file_first", "[section]\r\nfile=setup.exe\r\nurl=" + kUrl + "\r\n", true, kUrl, "setup.exe"},
      {"no_final_line_end", "[section]\r\nurl=" + kUrl + "\r\nfile=client.zip", true, kUrl,
       "client.zip"},
      {"trailing_spaces_kept", "[section]\r\nurl=" + kUrl + "  \r\nfile=a b.zip \r\n", true,
       kUrl + "  ", "a b.zip "},
      {"url_missing", "[section]\r\nfile=client.zip\r\n", false, "", "client.zip"},
      {"empty_value", "[section]\r\nurl=\r\nfile=client.zip\r\n", false, "", "client.zip"},
      {"no_header", "url=" + kUrl + "\r\nfile=client.zip\r\n", false, "", ""},
      {"keys_before_header_ignored", "url=x\r\nfile=y\r\n[section]\r\nfrom=z\r\n", false, "", ""},
      {"lines_before_header", "# note\r\nurl=old\r\n[section]\r\nurl=" + kUrl + "\r\nfile=c.zip\r\n",
       true, kUrl, "c.zip"},
      // Keys count only at the start of a line: a query must not shadow the line.
      {"key_inside_earlier_value", "[section]\r\nurl=http://h/get?file=x.zip\r\nfile=c.zip\r\n",
       true, "http://h/get?file=x.zip", "c.zip"},
      {"key_inside_value_only", "[section]\r\nurl=http://h/get?file=x.zip\r\n", false,
       "http://h/get?file=x.zip", ""},
      {"key_right_after_header", "[section]url=" + kUrl + "\r\nfile=c.zip\r\n", false, "", "c.zip"},
      {"html_error_page", "<html><body>404 Not Found</body></html>", false, "", ""},
      // The name is joined to the install directory: no route out of it.
      {"name_with_slash", "[section]\r\nurl=" + kUrl + "\r\nfile=../../.profile\r\n", false, kUrl, ""},
      {"name_with_backslash", "[section]\r\nurl=" + kUrl + "\r\nfile=..\\x.exe\r\n", false, kUrl, ""},
      {"name_dot_dot", "[section]\r\nurl=" + kUrl + "\r\nfile=..\r\n", false, kUrl, ""},
      {"name_with_nul", "[section]\r\nurl=" + kUrl + "\r\nfile=a" + std::string(1, '\0') + "b\r\n",
       false, kUrl, ""},
  };
}

class ManifestParse : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestParse, YieldsAddressAndName) {
  const ManifestCase& c = GetParam();
  DownloadTask& task = ResetTask();
  EXPECT_EQ(task.ParseManifest(c.text), c.parsed);
  EXPECT_EQ(task.url, c.url);
  EXPECT_EQ(task.fileName, c.fileName);
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestParse, ::testing::ValuesIn(ManifestCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ManifestParse, EmptyTextOrNoHeaderLeavesTheTaskAlone) {
  DownloadTask& task = ResetTask();
  task.url = "kept-url";
  task.fileName = "kept-name";
  EXPECT_FALSE(task.ParseManifest(""));
  // The result is true although this text has no header: the address and name already in the task
  // count. On a freshly reset task, the same kind of text gives false, as the no_header case
  // shows.
  EXPECT_TRUE(task.ParseManifest("url=x\r\nfile=y\r\n"));
  EXPECT_EQ(task.url, "kept-url");
  EXPECT_EQ(task.fileName, "kept-name");
}

// The third argument is a set of characters, any of which ends the value: ";\n" stops "a=" at the
// semicolon and gives "1", although that pair never occurs in the text. Unlike manifest keys, "b="
// is found in the middle of a line. The last argument is where the search starts, so from 1 the
// "a=" at position 0 is no longer seen, and a start past the end gives an empty value.
TEST(ExtractValue, FollowsTheTerminatorAndStartRules) {
  const std::string text = "a=1;b=2\nc=3";
  EXPECT_EQ(ExtractValue(text, "b=", "\n", 0), "2");
  EXPECT_EQ(ExtractValue(text, "b=", "", 0), "2\nc=3");
  EXPECT_EQ(ExtractValue(text, "a=", ";\n", 0), "1");
  EXPECT_EQ(ExtractValue(text, "a=", ";\n", 1), "");
  EXPECT_EQ(ExtractValue(text, "c=", "\n", 0), "3");
  EXPECT_EQ(ExtractValue(text, "c=", "\n", text.size() + 1), "");
  EXPECT_EQ(ExtractValue("", "a=", "\n", 0), "");
  EXPECT_EQ(ExtractValue(text, "", "\n", 0), "");
}

TEST(FetchManifest, ReadsTheManifestFromTheServer) {
  demo::Server server;
  demo::Options options;
  options.virtualSize = 10;
  options.fileName = "client.zip";
  ASSERT_TRUE(server.Start(options));
  DownloadTask& task = ResetTask();
  task.settings.manifestUrl = server.BaseUrl() + "/JWDownload.txt";
  EXPECT_TRUE(task.FetchManifest());
  EXPECT_EQ(task.url, server.FileUrl());
  EXPECT_EQ(task.fileName, "client.zip");
}

// A manifest is a few lines: a body of more than 64 KiB is refused whole,
// even when its first lines would parse.
TEST(FetchManifest, ABodyOverTheLimitIsRefused) {
  const std::string lines = "[section]\r\nurl=http://127.0.0.1:1/files/client.zip\r\nfile=client.zip\r\n";
  for (const std::size_t size : {std::size_t{64 * 1024}, std::size_t{64 * 1024 + 1}, std::size_t{4 << 20}}) {
    demo::Server server;
    demo::Options options;
    options.virtualSize = 10;
    // The padding follows the last line end, so it forms a line of its own without a key and
    // changes nothing but the length. The subtraction is unsigned, so a size must not be smaller
    // than the lines themselves.
    options.manifestBody = lines + std::string(size - lines.size(), ';');
    ASSERT_TRUE(server.Start(options));
    DownloadTask& task = ResetTask();
    task.settings.manifestUrl = server.BaseUrl() + "/JWDownload.txt";
    // Exactly 65536 bytes are accepted; 65537 bytes and 4 MiB are refused.
    EXPECT_EQ(task.FetchManifest(), size == 64 * 1024) << size;
  }
}

TEST(FetchManifest, DeadOrStalledServerFailsWithinTheStartupLimit) {
  demo::Server server;
  demo::Options options;
  options.virtualSize = 10;
  ASSERT_TRUE(server.Start(options));
  server.faults().stallManifest = true;
  DownloadTask& task = ResetTask();
  task.settings.manifestUrl = server.BaseUrl() + "/JWDownload.txt";
  task.startupLimits.requestTimeoutMs = 500;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(task.FetchManifest());
  // The bound is far wider than the 500 ms request timeout, so a slow machine does not fail the
  // test, while a fetch that ignores the timeout does.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
  server.faults().stallManifest = false;
}

}  // namespace
