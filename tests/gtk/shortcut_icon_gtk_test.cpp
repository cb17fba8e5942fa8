// The icon taken out of a launcher, read back by GdkPixbuf as a desktop's
// icon loader reads Icon=: the PNG as it is, and the .ico made of a DIB.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/image_reader.h"
#include "platform/pe_icon.h"
#include "tests/support/icon_pe.h"

namespace {

struct LoadCase {
  const char* name;
  bool png;
  unsigned side;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class TakenIconLoads : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TakenIconLoads, AsTheDesktopReadsIt) {
  const LoadCase& c = GetParam();
  // Red 0x10, green 0x20, blue 0x30: a DIB holds BGRA words, a PNG RGBA bytes.
  const std::string image = c.png ? testing_support::PngImage(c.side, c.side, 0x102030ffu)
                                   : testing_support::IconBitmap(c.side, c.side, 0xff102030u);
  const testing_support::IconPe pe =
      testing_support::PeWithIcon({{testing_support::IconBitmap(16, 16, 0xff000000u), 16, 16, 32, 1},
                                   {image, c.side, c.side, 32, 2}});
  const platform::MemoryImage reader(pe.image.data(), pe.image.size());
  platform::PeIcon icon;
  ASSERT_TRUE(platform::ReadLargestIcon(reader, icon));
  ASSERT_EQ(icon.png, c.png);
  const std::string file = icon.png ? icon.bytes : platform::SingleIconFile(icon);

  GInputStream* stream = g_memory_input_stream_new_from_data(file.data(), static_cast<gssize>(file.size()), nullptr);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, &error);
  g_object_unref(stream);
  ASSERT_NE(pixbuf, nullptr) << (error != nullptr ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), static_cast<int>(c.side));
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), static_cast<int>(c.side));
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  const guchar* pixel = gdk_pixbuf_read_pixels(pixbuf);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixel), 4), std::string("\x10\x20\x30\xff", 4));
  g_object_unref(pixbuf);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenIconLoads,
                         ::testing::Values(LoadCase{"png", true, 128}, LoadCase{"dib_ico", false, 48},
                                           LoadCase{"dib_ico_of_256", false, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
