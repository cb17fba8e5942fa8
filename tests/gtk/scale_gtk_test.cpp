// The window on a screen scaled by 2 (GDK_SCALE=2), as a laptop with a dense
// display shows it: the program runs as a process of its own under the test's
// X server, and the test compares the screen's pixels with the artwork. The
// skin must be the 2x pictures pixel for pixel, not the 1x ones enlarged, and
// the text in the window must be drawn at the screen's resolution.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tools/demo_server/demo_server.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kScale = 2;

// A picture's pixels: a piece of the screen, or a PNG of the artwork.
class Pixels {
 public:
  explicit Pixels(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
  ~Pixels() {
    if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
  }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  // The screen's device pixels at (x, y), width by height.
  static std::unique_ptr<Pixels> Screen(int x, int y, int width, int height) {
    return std::make_unique<Pixels>(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height));
  }
  // ui/res/NUMBER.png (scale 1) or ui/res/2x/NUMBER.png (scale 2).
  static std::unique_ptr<Pixels> Art(int resourceId, int scale) {
    const std::string path = std::string(ORVANE_SOURCE_DIR) + "/ui/res/" + (scale == 2 ? "2x/" : "") +
                             std::to_string(resourceId) + ".png";
    return std::make_unique<Pixels>(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
  }

  bool valid() const { return pixbuf_ != nullptr; }
  int width() const { return gdk_pixbuf_get_width(pixbuf_); }
  int height() const { return gdk_pixbuf_get_height(pixbuf_); }
  const guchar* At(int x, int y) const {
    return gdk_pixbuf_read_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
           x * gdk_pixbuf_get_n_channels(pixbuf_);
  }
  // Opaque where the picture has no alpha channel.
  bool Opaque(int x, int y) const { return !gdk_pixbuf_get_has_alpha(pixbuf_) || At(x, y)[3] == 255; }

 private:
  GdkPixbuf* pixbuf_;
};

bool Near(const guchar* a, const guchar* b) {
  for (int channel = 0; channel < 3; ++channel) {
    if (std::abs(a[channel] - b[channel]) > 3) return false;
  }
  return true;
}

// The share of the screen piece `shot` that differs from `art` read from
// (artX, artY), counting only where the art is opaque. `magnify` enlarges the
// art's pixels first: 2 for a 1x picture against a screen scaled by 2.
double Mismatch(const Pixels& shot, const Pixels& art, int artX, int artY, int magnify) {
  int compared = 0;
  int different = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const int sourceX = artX + x / magnify;
      const int sourceY = artY + y / magnify;
      if (!art.Opaque(sourceX, sourceY)) continue;
      ++compared;
      different += Near(shot.At(x, y), art.At(sourceX, sourceY)) ? 0 : 1;
    }
  }
  return compared == 0 ? 1.0 : static_cast<double>(different) / compared;
}

// Aligned 2x2 blocks of the piece whose four pixels are not all alike: none
// where each pixel of a 1x drawing was doubled, many where the drawing used
// the screen's own resolution.
int FineBlocks(const Pixels& shot) {
  int fine = 0;
  for (int y = 0; y + 1 < shot.height(); y += 2) {
    for (int x = 0; x + 1 < shot.width(); x += 2) {
      const guchar* corner = shot.At(x, y);
      if (!Near(corner, shot.At(x + 1, y)) || !Near(corner, shot.At(x, y + 1)) ||
          !Near(corner, shot.At(x + 1, y + 1))) {
        ++fine;
      }
    }
  }
  return fine;
}

class ScaledWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    demo::Options options;
    options.virtualSize = 1000;
    ASSERT_TRUE(server_.Start(options));
    // The page that stands in for the activity page is drawn by WebKit, not
    // by the skin: the test looks only at the skin and the field.
    program_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{ORVANE_DOWNLOADER},
        std::map<std::string, std::string>{{"GDK_SCALE", std::to_string(kScale)},
                                           {"ORVANE_MANIFEST_URL", server_.BaseUrl() + "/JWDownload.txt"},
                                           {"ORVANE_ACTIVITY_URL", server_.BaseUrl()},
                                           {"ORVANE_REGISTRY_DIR", sandbox_ / "registry"}},
        sandbox_.path().string(), sandbox_ / "out.log", sandbox_ / "err.log");
    ASSERT_TRUE(program_->started());
    // Up when the moon of the background shows at its doubled place.
    std::unique_ptr<Pixels> moon = Pixels::Art(IDB_BACKGROUND, 2);
    ASSERT_TRUE(moon->valid());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::unique_ptr<Pixels> shot = Pixels::Screen(240, 300, 1, 1);
      shown = shot->valid() && Near(shot->At(0, 0), moon->At(240, 300));
    }
    ASSERT_TRUE(shown) << testing_support::ReadFile(sandbox_ / "err.log");
    // Whatever the first frames still owe.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  void TearDown() override {
    if (program_) program_->Kill();
  }

  testing_support::Sandbox sandbox_;
  demo::Server server_;
  std::unique_ptr<testing_support::ChildProcess> program_;
};

// A piece of the skin, in the window's drawing units (the window is at 0,0),
// and where it lies in its picture.
struct SkinPiece {
  const char* what;
  int resourceId;
  int x, y, width, height;  // in the window
  int artX, artY;           // in the 1x picture
};

TEST_F(ScaledWindowTest, TheSkinIsTheTwiceSizedArtworkPixelForPixel) {
  const SkinPiece pieces[] = {
      {"title art of the background", IDB_BACKGROUND, 22, 250, 240, 90, 22, 250},
      {"top bar with the program's name", IDB_BACKGROUND, 10, 4, 160, 40, 10, 4},
      {"Start", IDB_START_NORMAL, 692, 523, 140, 51, 0, 0},
      {"Close", IDB_CLOSE_NORMAL, 868, 12, 26, 26, 0, 0},
      {"Min", IDB_MIN_NORMAL, 833, 12, 26, 26, 0, 0},
      {"Browse", IDB_BROWSE_NORMAL, 642, 541, 29, 25, 0, 0},
      {"progress track", IDB_PROGRESS_TRACK, 266, 477, 566, 24, 0, 0},
      {"top of the directory frame", IDB_DIR_FRAME, 266, 533, 414, 8, 0, 0},
  };
  for (const SkinPiece& piece : pieces) {
    SCOPED_TRACE(piece.what);
    std::unique_ptr<Pixels> shot =
        Pixels::Screen(piece.x * kScale, piece.y * kScale, piece.width * kScale, piece.height * kScale);
    std::unique_ptr<Pixels> doubled = Pixels::Art(piece.resourceId, 2);
    std::unique_ptr<Pixels> single = Pixels::Art(piece.resourceId, 1);
    ASSERT_TRUE(shot->valid() && doubled->valid() && single->valid());
    // The 2x picture, each of its pixels on one of the screen's.
    const double asDrawn = Mismatch(*shot, *doubled, piece.artX * kScale, piece.artY * kScale, 1);
    EXPECT_LT(asDrawn, 0.01);
    // Not the 1x picture with its pixels doubled, which the old window showed:
    // that fits the screen far worse (on flat pieces only at their edges).
    const double enlarged = Mismatch(*shot, *single, piece.artX, piece.artY, kScale);
    EXPECT_LT(asDrawn * 4, enlarged) << asDrawn << " " << enlarged;
  }
}

TEST_F(ScaledWindowTest, TheFieldsTextIsDrawnAtTheScreensResolution) {
  // The field shows the folder the program started in; its letters have
  // edges finer than a doubled pixel.
  std::unique_ptr<Pixels> field = Pixels::Screen(272 * kScale, 541 * kScale, 365 * kScale, 26 * kScale);
  ASSERT_TRUE(field->valid());
  EXPECT_GT(FineBlocks(*field), 100);
  // The artwork's own lettering, too: the caption of Start.
  std::unique_ptr<Pixels> start = Pixels::Screen(692 * kScale, 523 * kScale, 140 * kScale, 51 * kScale);
  EXPECT_GT(FineBlocks(*start), 100);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The test itself looks at the screen unscaled, in device pixels.
  g_setenv("GDK_SCALE", "1", TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
