// The real window in the player's language, under the test's X server: the
// program started in an English and in a Chinese locale, its window found by
// the title the window manager is told; its big button shows the artwork
// drawn in that language.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/game_archive.h"
#include "tests/support/made_locales.h"
#include "tests/support/sandbox.h"
#include "tools/demo_server/demo_server.h"
#include "ui/resource_ids.h"

namespace {

namespace fs = std::filesystem;

struct WindowLanguageCase {
  const char* name;
  const char* lang;
  const char* title;      // the window's title in that language
  const char* notTitle;   // the other language's
  const char* artwork;    // the folder of its pictures under ui/res/ ("" or "en/")
  const char* notArtwork;
};

std::ostream& operator<<(std::ostream& out, const WindowLanguageCase& value) { return out << value.name; }

// Whether a visible window has exactly `title`.
bool WindowTitled(const std::string& title) {
  return std::system(("xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1").c_str()) == 0;
}

bool WaitForWindow(const std::string& title) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!WindowTitled(title)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Where the window with exactly `title` lies on the screen; false when xdotool
// finds none.
bool WindowOrigin(const std::string& title, int* x, int* y) {
  const std::string command =
      "xdotool search --onlyvisible --name '^" + title + "$' getwindowgeometry --shell 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return false;
  bool haveX = false;
  bool haveY = false;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    haveX = haveX || std::sscanf(line, "X=%d", x) == 1;
    haveY = haveY || std::sscanf(line, "Y=%d", y) == 1;
  }
  return haveX && haveY;
}

// A GdkPixbuf owned for its scope.
using Pixbuf = std::unique_ptr<GdkPixbuf, void (*)(void*)>;

Pixbuf Owned(GdkPixbuf* pixbuf) { return Pixbuf(pixbuf, &g_object_unref); }

// The share of the picture's opaque pixels that differ on the screen piece
// `shot` of the same size.
double Mismatch(GdkPixbuf* shot, GdkPixbuf* art) {
  const int channels = gdk_pixbuf_get_n_channels(art);
  int compared = 0;
  int different = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(art); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(art); ++x) {
      const guchar* want = gdk_pixbuf_read_pixels(art) + y * gdk_pixbuf_get_rowstride(art) + x * channels;
      if (channels == 4 && want[3] != 255) continue;
      const guchar* got = gdk_pixbuf_read_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                          x * gdk_pixbuf_get_n_channels(shot);
      ++compared;
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(want[channel] - got[channel]) > 3) {
          ++different;
          break;
        }
      }
    }
  }
  return compared == 0 ? 1.0 : static_cast<double>(different) / compared;
}

Pixbuf Artwork(const std::string& folder, int resourceId) {
  const std::string path = std::string(ORVANE_SOURCE_DIR) + "/ui/res/" + folder + std::to_string(resourceId) + ".png";
  return Owned(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
}

// Starts the window against a demo server in the case's locale.
class WindowLanguageTest : public ::testing::TestWithParam<WindowLanguageCase> {
 protected:
  bool StartProgram() {
    for (const char* dir : {"cwd", "Desktop", "run", "home"}) fs::create_directories(sandbox_ / dir);
    testing_support::WriteScript(sandbox_ / "open.sh", "exit 0\n");
    demo::Options options;
    options.virtualSize = 1000;
    if (!server_.Start(options)) return false;
    auto environment = testing_support::ProgramEnvironment(server_.BaseUrl(), sandbox_.path().string());
    for (const auto& [name, value] : testing_support::LanguageEnvironment(GetParam().lang, "")) {
      environment[name] = value;
    }
    program_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{ORVANE_DOWNLOADER}, environment,
                                                               sandbox_ / "cwd", sandbox_ / "out", sandbox_ / "err");
    return program_->started();
  }
  std::string Errors() { return testing_support::ReadFile(sandbox_ / "err"); }

  testing_support::Sandbox sandbox_;
  demo::Server server_;
  std::unique_ptr<testing_support::ChildProcess> program_;
};

TEST_P(WindowLanguageTest, TheWindowIsTitledInTheLocalesLanguage) {
  ASSERT_FALSE(testing_support::MadeLocales().empty())
      << "localedef could not make en_US.UTF-8 and zh_CN.UTF-8 (is the locales package installed?)";
  ASSERT_TRUE(StartProgram());
  EXPECT_TRUE(WaitForWindow(GetParam().title)) << Errors();
  EXPECT_FALSE(WindowTitled(GetParam().notTitle));
  program_->Kill();
}

TEST_P(WindowLanguageTest, StartShowsTheArtworkDrawnInTheLocalesLanguage) {
  ASSERT_FALSE(testing_support::MadeLocales().empty())
      << "localedef could not make en_US.UTF-8 and zh_CN.UTF-8 (is the locales package installed?)";
  Pixbuf wanted = Artwork(GetParam().artwork, IDB_START_NORMAL);
  Pixbuf other = Artwork(GetParam().notArtwork, IDB_START_NORMAL);
  ASSERT_TRUE(wanted && other);
  const int width = gdk_pixbuf_get_width(wanted.get());
  const int height = gdk_pixbuf_get_height(wanted.get());
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitForWindow(GetParam().title)) << Errors();
  int x = 0;
  int y = 0;
  ASSERT_TRUE(WindowOrigin(GetParam().title, &x, &y));
  // Start sits at 692,523 in the window; the test waits for its first frame.
  double toWanted = 1.0;
  double toOther = 1.0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (toWanted >= 0.01 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Pixbuf shot = Owned(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + 692, y + 523, width, height));
    if (!shot) continue;
    toWanted = Mismatch(shot.get(), wanted.get());
    toOther = Mismatch(shot.get(), other.get());
  }
  EXPECT_LT(toWanted, 0.01);
  // The captions differ in most of the button's middle, so the other
  // language's picture fits far worse.
  EXPECT_GT(toOther, 0.05);
  program_->Kill();
}

INSTANTIATE_TEST_SUITE_P(Locales, WindowLanguageTest,
                         ::testing::Values(WindowLanguageCase{"english", "en_US.UTF-8", "Orvane Downloader",
                                                              "Orvane下载器", "en/", ""},
                                           WindowLanguageCase{"chinese", "zh_CN.UTF-8", "Orvane下载器",
                                                              "Orvane Downloader", "", "en/"}),
                         [](const ::testing::TestParamInfo<WindowLanguageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
