// The whole program in its real window under the test's X server: a
// directory typed with xdotool, Start clicked, the status line and the bar
// moving on the screen, and the program ending with code 1 once installed.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/game_archive.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tools/demo_server/demo_server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

// A piece of the screen.
class Shot {
 public:
  Shot(int x, int y, int width, int height)
      : pixbuf_(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height)) {}
  ~Shot() {
    if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
  }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  bool valid() const { return pixbuf_ != nullptr; }
  // Columns, from the left, up to the first whose pixel in row `y` is black.
  int FilledColumns(int y) const {
    const int width = gdk_pixbuf_get_width(pixbuf_);
    for (int x = 0; x < width; ++x) {
      if (Brightness(x, y) < 30) return x;
    }
    return width;
  }
  // Pixels as bright as the white status text.
  int WhitePixels() const {
    int count = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf_); ++y) {
      for (int x = 0; x < gdk_pixbuf_get_width(pixbuf_); ++x) count += Brightness(x, y) > 230 ? 1 : 0;
    }
    return count;
  }
  bool SameAs(const Shot& other) const {
    const gsize size = static_cast<gsize>(gdk_pixbuf_get_rowstride(pixbuf_)) * gdk_pixbuf_get_height(pixbuf_);
    return std::memcmp(gdk_pixbuf_read_pixels(pixbuf_), gdk_pixbuf_read_pixels(other.pixbuf_), size) == 0;
  }

 private:
  int Brightness(int x, int y) const {
    const guint8* pixel = gdk_pixbuf_read_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
                          x * gdk_pixbuf_get_n_channels(pixbuf_);
    return (pixel[0] + pixel[1] + pixel[2]) / 3;
  }
  GdkPixbuf* pixbuf_;
};

// The bar and the status line, in the window at the screen's origin.
constexpr int kBarX = 274, kBarY = 484, kBarWidth = 552, kBarHeight = 10;
constexpr int kLabelX = 270, kLabelY = 503, kLabelWidth = 550, kLabelHeight = 20;

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void Xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

int BarFill() {
  Shot bar(kBarX, kBarY, kBarWidth, kBarHeight);
  return bar.valid() ? bar.FilledColumns(kBarHeight / 2) : -1;
}

int LabelText() {
  Shot label(kLabelX, kLabelY, kLabelWidth, kLabelHeight);
  return label.valid() ? label.WhitePixels() : -1;
}

TEST(DownloadGtkTest, TypedDirectoryStartProgressAndCompletionEndingWithOne) {
  testing_support::Sandbox sandbox;
  for (const char* dir : {"cwd", "Desktop", "run", "home"}) fs::create_directories(sandbox / dir);
  testing_support::WriteScript(sandbox / "open.sh", "echo \"$1\" >> '" + sandbox / "opened" + "'\n");
  const auto entries = testing_support::GameEntries(sandbox.path().string(), 4 * 1024 * 1024);
  ASSERT_TRUE(testing_support::WriteZip(sandbox / "served.zip", entries));
  demo::Server server;
  demo::Options options;
  options.filePath = sandbox / "served.zip";
  options.fileName = "client.zip";
  ASSERT_TRUE(server.Start(options));
  // A quarter of the archive, then the server holds the rest back.
  server.faults().stallAfter = 1024 * 1024;

  // One connection, so that the stall holds the bar at a quarter.
  auto environment = testing_support::ProgramEnvironment(server.BaseUrl(), sandbox.path().string());
  environment["ORVANE_CONNECTIONS"] = "1";
  testing_support::ChildProcess program({ORVANE_DOWNLOADER}, environment, sandbox / "cwd", sandbox / "out",
                                        sandbox / "err");
  ASSERT_TRUE(program.started());

  // The window is up with its skin, and the bar is not shown yet.
  ASSERT_TRUE(WaitFor([] {
    Shot corner(120, 150, 1, 1);
    return corner.valid() && corner.FilledColumns(0) == 1;
  }));
  EXPECT_EQ(BarFill(), 0);
  EXPECT_EQ(LabelText(), 0);

  const std::string chosen = sandbox / "games";
  Xdotool("mousemove 450 554 click 1 key ctrl+a");
  Xdotool("type --delay 5 '" + chosen + "'");
  Xdotool("mousemove 762 548 click 1");

  // Stalled at a quarter: the bar shows about that much and the line is there.
  ASSERT_TRUE(WaitFor([] { return BarFill() >= kBarWidth / 4 - 4 && LabelText() > 50; }))
      << "bar " << BarFill() << " label " << LabelText();
  EXPECT_LE(BarFill(), kBarWidth / 4 + 4);
  // The line keeps moving while the transfer waits: the average speed falls.
  Shot before(kLabelX, kLabelY, kLabelWidth, kLabelHeight);
  EXPECT_TRUE(WaitFor([&] {
    Shot now(kLabelX, kLabelY, kLabelWidth, kLabelHeight);
    return now.valid() && !now.SameAs(before);
  }));

  server.faults().stallAfter = -1;
  EXPECT_EQ(program.Wait(), 1) << ReadFile(sandbox / "err");
  const std::string installDir = chosen + "/Orvane2国际版";
  EXPECT_TRUE(ReadFile(installDir + "/data/maps/level1.bin") == entries[2].data);
  EXPECT_TRUE(fs::exists(sandbox / "Desktop/Orvane2.desktop"));
  ASSERT_TRUE(testing_support::WaitForFile(sandbox / "opened", 10));
  EXPECT_EQ(ReadFile(sandbox / "opened"), installDir + "/RODudirade.exe\n");
  // libcurl's trace and the archive code's chatter are for --verbose: the
  // window leaves the terminal alone.
  EXPECT_EQ(ReadFile(sandbox / "out"), "");
  EXPECT_EQ(ReadFile(sandbox / "err").find("> GET /JWDownload.txt"), std::string::npos) << ReadFile(sandbox / "err");
}

}  // namespace
