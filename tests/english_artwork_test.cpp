// The pictures that carry text have an English twin, drawn at both scales
// and the size of the Chinese picture they stand in for; an English player is
// shown the twin, and every other picture (and every other language) keeps
// the Chinese artwork.
#include <cairo.h>
#include <gio/gio.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/skin_resources.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kSecondBackground = 152;

const int kTextPictures[] = {IDB_BACKGROUND,  kSecondBackground, IDB_RUN_HOVER,    IDB_RUN_NORMAL,
                             IDB_RUN_PRESSED, IDB_START_HOVER,   IDB_START_NORMAL, IDB_START_PRESSED,
                             IDB_PAUSE_HOVER, IDB_PAUSE_NORMAL,  IDB_PAUSE_PRESSED};

const int kPicturesWithoutText[] = {IDR_MAINFRAME,      IDB_CLOSE_NORMAL,  IDB_CLOSE_HOVER,   IDB_CLOSE_PRESSED,
                                    IDB_PROGRESS_TRACK, IDB_PROGRESS_FILL, IDB_BROWSE_NORMAL, IDB_BROWSE_HOVER,
                                    IDB_MIN_HOVER,      IDB_MIN_NORMAL,    IDB_MIN_PRESSED,   IDB_DIR_FRAME};

// The skin's language for one test, the Chinese artwork again after it.
class SkinLanguage {
 public:
  explicit SkinLanguage(const std::string& language) { platform::SetSkinLanguage(language); }
  ~SkinLanguage() { platform::SetSkinLanguage(""); }
  SkinLanguage(const SkinLanguage&) = delete;
  SkinLanguage& operator=(const SkinLanguage&) = delete;
};

bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
  const int height = cairo_image_surface_get_height(a);
  const int stride = cairo_image_surface_get_stride(a);
  if (height != cairo_image_surface_get_height(b) || stride != cairo_image_surface_get_stride(b)) return false;
  return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                     static_cast<std::size_t>(height) * stride) == 0;
}

// The file names under a GResource folder.
std::set<std::string> Children(const std::string& folder) {
  std::set<std::string> names;
  char** children = g_resources_enumerate_children(folder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  for (char** child = children; child != nullptr && *child != nullptr; ++child) names.insert(*child);
  g_strfreev(children);
  return names;
}

class TextPictureTest : public ::testing::TestWithParam<int> {};

TEST_P(TextPictureTest, HasAnEnglishTwinOfTheSameSizeAtBothScales) {
  platform::Bitmap chinese;
  ASSERT_TRUE(chinese.Load(GetParam()));
  ASSERT_NE(chinese.doubled(), nullptr);
  const std::string chinesePath = platform::SkinResourcePath(GetParam());

  SkinLanguage english("en");
  EXPECT_EQ(platform::SkinResourcePath(GetParam()), "/orvane/res/en/" + std::to_string(GetParam()) + ".png");
  EXPECT_EQ(platform::DoubleSkinResourcePath(GetParam()),
            "/orvane/res/en/2x/" + std::to_string(GetParam()) + ".png");
  platform::Bitmap translated;
  ASSERT_TRUE(translated.Load(GetParam()));
  // Bitmap keeps a 2x picture only when it is exactly twice the 1x one.
  ASSERT_NE(translated.doubled(), nullptr);
  EXPECT_EQ(translated.width(), chinese.width());
  EXPECT_EQ(translated.height(), chinese.height());
  // Its own drawing, not the Chinese picture again, at either scale.
  EXPECT_FALSE(SamePixels(translated.surface(), chinese.surface()));
  EXPECT_FALSE(SamePixels(translated.doubled(), chinese.doubled()));
}

INSTANTIATE_TEST_SUITE_P(Skin, TextPictureTest, ::testing::ValuesIn(kTextPictures));

class PictureWithoutTextTest : public ::testing::TestWithParam<int> {};

TEST_P(PictureWithoutTextTest, IsTheChineseOneInEnglishToo) {
  const std::string single = platform::SkinResourcePath(GetParam());
  const std::string doubled = platform::DoubleSkinResourcePath(GetParam());
  SkinLanguage english("en");
  EXPECT_EQ(platform::SkinResourcePath(GetParam()), single);
  EXPECT_EQ(platform::DoubleSkinResourcePath(GetParam()), doubled);
  platform::Bitmap bitmap;
  EXPECT_TRUE(bitmap.Load(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Skin, PictureWithoutTextTest, ::testing::ValuesIn(kPicturesWithoutText));

TEST(EnglishArtworkTest, HoldsTheTextPicturesAndNothingElse) {
  platform::SkinResourcePath(IDB_BACKGROUND);  // makes the artwork reachable
  std::set<std::string> expected;
  for (int id : kTextPictures) expected.insert(std::to_string(id) + ".png");
  std::set<std::string> single = Children("/orvane/res/en/");
  EXPECT_EQ(single.erase("2x/"), 1U);
  EXPECT_EQ(single, expected);
  EXPECT_EQ(Children("/orvane/res/en/2x/"), expected);
}

struct LanguageCase {
  const char* language;
  bool english;
};

std::ostream& operator<<(std::ostream& out, const LanguageCase& value) {
  return out << '"' << value.language << '"';
}

class SkinLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(SkinLanguageTest, OnlyALanguageWithItsOwnFolderLeavesTheChineseArtwork) {
  const std::string chinese = platform::SkinResourcePath(IDB_START_NORMAL);
  SkinLanguage language(GetParam().language);
  EXPECT_EQ(platform::SkinResourcePath(IDB_START_NORMAL) != chinese, GetParam().english);
}

INSTANTIATE_TEST_SUITE_P(Languages, SkinLanguageTest,
                         ::testing::Values(LanguageCase{"en", true},
                                           // What the program says where no catalogue translates it.
                                           LanguageCase{"zh_CN", false},
                                           LanguageCase{"", false},
                                           // A language without pictures of its own.
                                           LanguageCase{"fr", false},
                                           // No way out of the artwork's folder.
                                           LanguageCase{"../res/en", false}, LanguageCase{"en/2x", false}));

}  // namespace
