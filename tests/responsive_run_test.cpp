// Run with a large installer: its signature is checked while the window's
// loop keeps turning, and the verdict is the same as for a small one.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "download/download_task.h"
#include "install/install_outcome.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/window_fixture.h"
#include "ui/downloaded_program.h"
#include "ui/resource_ids.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Large enough that hashing it takes a few hundred milliseconds, many loop
// turns, even on a fast machine.
constexpr std::uintmax_t kInstallerSize = 384ull << 20;

struct LargeRunCase {
  const char* name;
  bool trusted;
};

void PrintTo(const LargeRunCase& c, std::ostream* out) { *out << c.name; }

class LargeInstallerRunTest : public testing_support::WindowFixture,
                              public ::testing::WithParamInterface<LargeRunCase> {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    demo::Options options;
    options.virtualSize = 1000;
    options.fileName = "setup.exe";
    CreateWindow(options);
  }
};

TEST_P(LargeInstallerRunTest, TheLoopKeepsTurningWhileTheSignatureIsChecked) {
  const testing_support::SigningCerts& certs = testing_support::Certs();
  dialog_->m_settings.trustedCerts = platform::TrustedCerts::File(certs.caCert);
  const std::string marker = sandbox_ / "opened";
  testing_support::WriteScript(sandbox_ / "open.sh", "echo \"$1\" > '" + marker + "'\n");

  // The small image with zeros behind it (a sparse file), which the
  // signature covers like any other byte.
  const std::string plain = sandbox_ / "unsigned.exe";
  testing_support::WriteFile(plain, testing_support::MinimalPe());
  fs::resize_file(plain, kInstallerSize);
  const std::string directory = sandbox_ / "game";
  fs::create_directory(directory);
  const std::string path = directory + "/setup.exe";
  ASSERT_TRUE(testing_support::SignFile(plain, path, GetParam().trusted ? certs.signer : certs.stranger));
  fs::remove(plain);
  ASSERT_GT(fs::file_size(path), kInstallerSize);
  dialog_->m_dirText = directory;
  DownloadTask::Instance().installDir = directory;

  control(IDC_RUN).Show(true);
  const Clock::time_point pressed = Clock::now();
  window().Click(IDC_RUN);
  // Returned at once, with Run out of reach until the verdict.
  EXPECT_TRUE(DownloadedProgramCheckRunning());
  EXPECT_FALSE(control(IDC_RUN).IsEnabled());

  Clock::duration longestGap{};
  Clock::time_point lastTurn = Clock::now();
  longestGap = lastTurn - pressed;
  ASSERT_TRUE(PumpUntil([&] {
    const Clock::time_point now = Clock::now();
    longestGap = std::max(longestGap, now - lastTurn);
    lastTurn = now;
    return !DownloadedProgramCheckRunning();
  }));
  const auto checked = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed);
  const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(longestGap);
  RecordProperty("check_ms", static_cast<int>(checked.count()));
  RecordProperty("longest_gap_ms", static_cast<int>(gap.count()));
  // Bounds on blocking, far above a loop turn: a check on the UI thread would
  // make one gap as long as the whole check.
  EXPECT_LT(gap.count(), 500) << "the check took " << checked.count() << " ms";
  EXPECT_LT(gap.count() * 2, checked.count()) << "the check took " << checked.count() << " ms";

  EXPECT_TRUE(QuitWith(1));
  if (GetParam().trusted) {
    EXPECT_TRUE(testing_support::WaitForFile(marker, 10));
    EXPECT_TRUE(messages_.messages().empty());
  } else {
    EXPECT_EQ(messages_.messages(),
              std::vector<std::string>{"文件签名无效，已阻止运行\n" + path + ": signature by an untrusted publisher"});
    EXPECT_EQ(GetInstallOutcome(), InstallOutcome::kSignatureRefused);
    EXPECT_FALSE(testing_support::WaitForFile(marker, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Signers, LargeInstallerRunTest,
                         ::testing::Values(LargeRunCase{"trusted", true}, LargeRunCase{"untrusted_signer", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
