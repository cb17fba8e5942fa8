/*
 * Runs the real task and the signing functions against a demo service started on this machine for
 * each test. Reports go out through PushNums and the page is fetched over HTTP; the tests then ask
 * the server what it accepted, rejected or showed. A second, parameterised fixture breaks the
 * service first and checks that a report still returns in bounded time and leaves the task's state
 * alone.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/settings.h"
#include "download/download_task.h"
#include "download/task_slots.h"
#include "report/request_signing.h"
#include "tests/support/sandbox.h"
#include "tests/support/task_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

using testing_support::ReadFile;

constexpr char kUid[] = "0A1B2C3D-4E5F-6a7b-8C9D-0E1F2A3B4C5D";

// The downloader and the demo service each take the key from the build's
// default, so these tests also show that the two defaults agree.
class ActivityServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    demo::Options options;
    options.virtualSize = 1;
    options.reportsPath = sandbox_ / "reports.jsonl";
    // A fatal failure here makes GoogleTest skip the test body. The base address is read below
    // only after the start has succeeded.
    ASSERT_TRUE(server_.Start(options));
    testing_support::ResetTask().settings.activityUrl = server_.BaseUrl();
  }

  const std::string key_ = BuildDefaultSettings().signingKey;
  // Declared before the server, so it is destroyed after it: the server's report file lies in this
  // folder.
  testing_support::Sandbox sandbox_;
  demo::Server server_;
};

TEST_F(ActivityServiceTest, SignedReportsAreAcceptedAndRecorded) {
  DownloadTask& task = DownloadTask::Instance();
  task.PushNums(BuildRateReport(key_, kUid, 35));
  // An empty identifier is still a valid report: the body starts "uid=&rate=100" and the signature
  // covers "100" and the key.
  task.PushNums(BuildRateReport(key_, "", 100));

  // Read at once, with no wait: the test relies on PushNums returning only after the server has
  // dealt with the report.
  const std::vector<demo::Report> reports = server_.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].uid, kUid);
  EXPECT_EQ(reports[0].rate, 35);
  EXPECT_EQ(reports[1].uid, "");
  EXPECT_EQ(reports[1].rate, 100);
  EXPECT_EQ(server_.RejectedReports(), 0);
  // One JSON object a line, in order of arrival, with the rate as a number and not as a string.
  EXPECT_EQ(ReadFile(sandbox_ / "reports.jsonl"),
            std::string("{\"uid\":\"") + kUid + "\",\"rate\":35}\n{\"uid\":\"\",\"rate\":100}\n");
}

TEST_F(ActivityServiceTest, ReportsSignedOtherwiseAreRejected) {
  DownloadTask& task = DownloadTask::Instance();
  // The identifier signed before the rate text.
  task.PushNums(std::string("uid=") + kUid + "&rate=5&sign=" + SignConcat(kUid, "5", key_));
  // Another key than the service's.
  task.PushNums(BuildRateReport("ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", kUid, 5));
  EXPECT_TRUE(server_.Reports().empty());
  EXPECT_EQ(server_.RejectedReports(), 2);
  // A rejected report must not even create the file.
  EXPECT_FALSE(std::filesystem::exists(sandbox_ / "reports.jsonl"));
}

TEST_F(ActivityServiceTest, PageShowsSignatureCheckAndLinksToANewWindow) {
  const std::string address = BuildActivityPageUrl(server_.BaseUrl(), key_, kUid);
  // A prefix check: the substr calls below cut off the base address by its length, because the
  // client already holds it and Get takes only the path and query.
  ASSERT_EQ(address.rfind(server_.BaseUrl(), 0), 0u);
  httplib::Client client(server_.BaseUrl());
  const auto page = client.Get(address.substr(server_.BaseUrl().size()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("demo activity page"), std::string::npos);
  EXPECT_NE(page->body.find("Signature valid"), std::string::npos);
  EXPECT_NE(page->body.find(kUid), std::string::npos);
  EXPECT_NE(page->body.find("href=\"/vantix/download/news.html\" target=\"_blank\""),
            std::string::npos);
  const auto linked = client.Get("/vantix/download/news.html");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->status, 200);

  std::string tampered = address.substr(server_.BaseUrl().size());
  // The last character is the final digit of the signature. '0' becomes '1' and anything else
  // becomes '0', so the digit is certain to change while the length and the identifier stay the
  // same.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  const auto refused = client.Get(tampered);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->body.find("Signature invalid"), std::string::npos);

  const std::vector<demo::PageVisit> visits = server_.PageVisits();
  // Three pages were fetched but two visits are expected: the news page does not count as one, and
  // the refused request does, marked as invalid.
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].uid, kUid);
  EXPECT_TRUE(visits[0].signatureValid);
  EXPECT_FALSE(visits[1].signatureValid);
}

// What the task holds; a report must leave all of it as it was.
struct TaskState {
  std::string installDir, url, fileName;
  double diskFree, remoteSize, localSize, received, speed;
  bool running, abortRequested, easySlotFree;

  // Copies the values, so the snapshot does not follow later changes to the task. The transfer
  // figures come from a single Read.
  static TaskState Of(const DownloadTask& task) {
    const TransferProgressValues figures = task.progress.Read();
    return {task.installDir,     task.url,           task.fileName,      task.diskFree,
            figures.remoteSize,  figures.localSize,  figures.received,   figures.speed,
            task.running,        task.abortRequested, g_easyHandle.load() == nullptr};
  }
  // Exact comparison of the doubles is right here: an untouched value is copied, not computed
  // again, so a difference means that something wrote to it.
  bool operator==(const TaskState& o) const {
    return installDir == o.installDir && url == o.url && fileName == o.fileName &&
           diskFree == o.diskFree && remoteSize == o.remoteSize && localSize == o.localSize &&
           received == o.received && speed == o.speed && running == o.running &&
           abortRequested == o.abortRequested && easySlotFree == o.easySlotFree;
  }
};

struct DeadServiceCase {
  const char* name;
  std::function<void(demo::Server&)> breakService;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of raw bytes.
void PrintTo(const DeadServiceCase& c, std::ostream* out) { *out << c.name; }

class DeadServiceTest : public ActivityServiceTest,
                        public ::testing::WithParamInterface<DeadServiceCase> {};

TEST_P(DeadServiceTest, ReportReturnsWithinItsLimitAndChangesNothing) {
  DownloadTask& task = DownloadTask::Instance();
  // The figures set here are non-zero and differ from one another, so a report that cleared or
  // swapped them would show in the comparison.
  task.installDir = sandbox_ / "install";
  task.url = "http://127.0.0.1:1/files/client.zip";
  task.fileName = "client.zip";
  task.diskFree = 1e12;
  TransferProgressValues figures;
  figures.remoteSize = 1000;
  figures.localSize = 400;
  figures.received = 100;
  figures.speed = 50;
  task.progress.Set(figures);
  const TaskState before = TaskState::Of(task);
  GetParam().breakService(server_);

  // The steady clock does not jump when the system time is set, so the measured span holds.
  const auto start = std::chrono::steady_clock::now();
  task.PushNums(BuildRateReport(key_, kUid, 40));
  const auto elapsed = std::chrono::steady_clock::now() - start;

  // Generous beyond the limit: this proves only that the report cannot hang.
  EXPECT_LT(elapsed, std::chrono::milliseconds(kReportTimeLimitMs) + std::chrono::seconds(10));
  EXPECT_TRUE(TaskState::Of(task) == before);
  EXPECT_TRUE(server_.Reports().empty());
  // The checks above are EXPECTs, which do not end the test on failure, so the stall is lifted
  // before the server is destroyed either way.
  server_.faults().stallReports = false;
}

INSTANTIATE_TEST_SUITE_P(
    Services, DeadServiceTest,
    ::testing::Values(DeadServiceCase{"unreachable", [](demo::Server& s) { s.Stop(); }},
                      DeadServiceCase{"stalled",
                                      [](demo::Server& s) { s.faults().stallReports = true; }}),
    [](const ::testing::TestParamInfo<DeadServiceCase>& info) {
      // The name becomes the last part of the test's name, as in ".../stalled", so each must be
      // unique and hold only letters, digits and underscores.
      return std::string(info.param.name);
    });

}  // namespace
