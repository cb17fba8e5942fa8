// The skin's pictures at twice the resolution: every picture has one, and a
// drawing surface scaled by 2 (what GTK paints into at GDK_SCALE=2) gets its
// pixels one for one, while an unscaled one still gets the 1x picture.
#include <cairo.h>

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/draw_context.h"
#include "ui/resource_ids.h"

namespace {

// A cairo surface with the device scale GDK gives a window's surface.
class ScaledTarget {
 public:
  ScaledTarget(int width, int height, double scale)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale),
                                            static_cast<int>(height * scale))) {
    cairo_surface_set_device_scale(surface_, scale, scale);
    cairo_ = cairo_create(surface_);
  }
  ~ScaledTarget() {
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
  }
  ScaledTarget(const ScaledTarget&) = delete;
  ScaledTarget& operator=(const ScaledTarget&) = delete;

  cairo_t* cairo() { return cairo_; }
  cairo_surface_t* surface() {
    cairo_surface_flush(surface_);
    return surface_;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cairo_;
};

std::uint32_t PixelOf(cairo_surface_t* surface, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
  return pixel;
}

// Device pixels of `drawn` that differ from `picture` read at (x / magnify, y / magnify).
int Differences(cairo_surface_t* drawn, cairo_surface_t* picture, int magnify) {
  int different = 0;
  for (int y = 0; y < cairo_image_surface_get_height(drawn); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(drawn); ++x) {
      different += PixelOf(drawn, x, y) == PixelOf(picture, x / magnify, y / magnify) ? 0 : 1;
    }
  }
  return different;
}

const int kSkin[] = {IDB_BACKGROUND,    IDB_CLOSE_NORMAL, IDB_CLOSE_HOVER,   IDB_CLOSE_PRESSED, IDB_PROGRESS_TRACK,
                     IDB_PROGRESS_FILL, IDB_BROWSE_NORMAL, IDB_BROWSE_HOVER, IDB_MIN_HOVER,     IDB_MIN_NORMAL,
                     IDB_MIN_PRESSED,   IDB_RUN_HOVER,    IDB_RUN_NORMAL,    IDB_RUN_PRESSED,   IDB_START_HOVER,
                     IDB_START_NORMAL,  IDB_START_PRESSED, IDB_PAUSE_HOVER,  IDB_PAUSE_NORMAL,  IDB_PAUSE_PRESSED,
                     IDB_DIR_FRAME,     152};

class DoubledArtworkTest : public ::testing::TestWithParam<int> {};

TEST_P(DoubledArtworkTest, HasAPictureOfTwiceItsSizeDrawnOnScaledSurfacesOnly) {
  platform::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Load(GetParam()));
  ASSERT_NE(bitmap.doubled(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(bitmap.doubled()), 2 * bitmap.width());
  EXPECT_EQ(cairo_image_surface_get_height(bitmap.doubled()), 2 * bitmap.height());

  // Scaled by 2: the 2x picture, pixel for pixel, in the place of the 1x one.
  ScaledTarget scaled(bitmap.width(), bitmap.height(), 2);
  platform::DrawContext(scaled.cairo()).Blit(bitmap, {0, 0, bitmap.width(), bitmap.height()});
  EXPECT_EQ(Differences(scaled.surface(), bitmap.doubled(), 1), 0);
  EXPECT_GT(Differences(scaled.surface(), bitmap.surface(), 2), 0);

  // Unscaled: the 1x picture as before.
  ScaledTarget plain(bitmap.width(), bitmap.height(), 1);
  platform::DrawContext(plain.cairo()).Blit(bitmap, {0, 0, bitmap.width(), bitmap.height()});
  EXPECT_EQ(Differences(plain.surface(), bitmap.surface(), 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Skin, DoubledArtworkTest, ::testing::ValuesIn(kSkin));

TEST(DoubledArtworkTest, TheIconHasNoneAndDrawsDoubledOnAScaledSurface) {
  // The icon is drawn larger than any desktop shows it: no 2x picture.
  platform::Bitmap icon;
  ASSERT_TRUE(icon.Load(IDR_MAINFRAME));
  EXPECT_EQ(icon.doubled(), nullptr);
  ScaledTarget scaled(icon.width(), icon.height(), 2);
  platform::DrawContext(scaled.cairo()).Blit(icon, {0, 0, icon.width(), icon.height()});
  EXPECT_EQ(Differences(scaled.surface(), icon.surface(), 2), 0);
}

}  // namespace
