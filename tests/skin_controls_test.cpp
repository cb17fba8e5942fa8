// The skinned button's looks and the picture's fill, drawn into real
// off-screen pictures from the compiled-in artwork.
#include <cstdint>
#include <ostream>

#include <gtest/gtest.h>

#include "platform/draw_context.h"
#include "platform/headless/headless_control.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/headless/headless_window.h"
#include "ui/resource_ids.h"
#include "ui/skin_button.h"
#include "ui/skin_picture.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::headless::HeadlessControl;
using platform::headless::HeadlessToolkit;
using platform::headless::HeadlessWindow;

// The template gives the button this id and button() looks it up by the same one; the picture's id
// is a plain 8 in both places.
constexpr int kButtonId = 7;
// Opaque black, which is not the 0 of a canvas pixel nobody has drawn on, so a painted background
// can be told from no painting at all.
constexpr std::uint32_t kBlack = 0xFF000000u;

// A window holding one button of 141 x 51 and one picture of 552 x 10.
class SkinFixture {
 public:
  SkinFixture()
      : window_(toolkit_,
                platform::DialogTemplate{{0, 0, 904, 584},
                                         {{kButtonId, platform::ControlKind::kButton, {692, 523, 141, 51}, 0, ""},
                                          {8, platform::ControlKind::kPicture, {274, 484, 552, 10}, 0, ""}}},
                handler_) {
    window_.Show();
  }

  HeadlessWindow& window() { return window_; }
  HeadlessControl& button() { return *static_cast<HeadlessControl*>(window_.GetControl(kButtonId)); }
  HeadlessControl& picture() { return *static_cast<HeadlessControl*>(window_.GetControl(8)); }

 private:
  // The window is built from the toolkit and the handler, so both are declared ahead of it and
  // outlive it.
  HeadlessToolkit toolkit_;
  platform::WindowHandler handler_;
  HeadlessWindow window_;
};

// The pixel of a bitmap as a blit draws it.
std::uint32_t BitmapPixel(int resourceId, int x, int y) {
  platform::Bitmap bitmap;
  // EXPECT rather than ASSERT, because ASSERT only works in a function that returns void.
  EXPECT_TRUE(bitmap.Load(resourceId));
  platform::Canvas canvas(bitmap.width(), bitmap.height());
  canvas.context().Blit(bitmap, {0, 0, bitmap.width(), bitmap.height()});
  return canvas.Pixel(x, y);
}

enum class Event { kMove, kDown, kUp, kLeave };

// One mouse event and its effect. States are 0 normal, 1 hover and 2 pressed; `over` picks a point
// inside or outside the button, and has no effect on a leave, which carries no point.
struct LookCase {
  const char* name;
  int before;
  Event event;
  unsigned flags;
  bool over;
  bool active;
  int after;
  bool repainted;
};

void PrintTo(const LookCase& lookCase, std::ostream* out) { *out << lookCase.name; }

class ButtonLookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(ButtonLookTest, FollowsTheMouse) {
  const LookCase& c = GetParam();
  SkinFixture fixture;
  CMyButton button;
  button.Attach(&fixture.button());
  // Set directly rather than by earlier events, so that the one invalidation counted below can
  // only come from the event under test.
  button.m_state = c.before;
  fixture.window().SetActive(c.active);
  // In the button's own coordinates: the middle of its 141 x 51, or five pixels left of its edge.
  const Point point = c.over ? Point{70, 25} : Point{-5, 25};

  switch (c.event) {
    case Event::kMove: button.OnMouseMove(c.flags, point); break;
    case Event::kDown: button.OnLButtonDown(c.flags, point); break;
    case Event::kUp: button.OnLButtonUp(c.flags, point); break;
    case Event::kLeave: EXPECT_EQ(button.OnMouseLeave(0, 0), 0); break;
  }
  EXPECT_EQ(button.m_state, c.after);
  EXPECT_EQ(fixture.button().invalidations(), c.repainted ? 1 : 0);
}

constexpr unsigned kLeft = platform::kMouseLeft;
// The held left button matters only by where the press began: a move with it down turns 2 into 1,
// but leaves 0 at 0. An inactive window ignores a press, and a move there drops the hover look.
INSTANTIATE_TEST_SUITE_P(
    Transitions, ButtonLookTest,
    ::testing::Values(
        LookCase{"drag_from_elsewhere_does_not_light", 0, Event::kMove, kLeft, true, true, 0, false},
        LookCase{"move_over_lights", 0, Event::kMove, 0, true, true, 1, true},
        LookCase{"move_over_lit_changes_nothing", 1, Event::kMove, 0, true, true, 1, false},
        LookCase{"move_while_held_shows_hover", 2, Event::kMove, kLeft, true, true, 1, true},
        LookCase{"move_away_returns_to_normal", 1, Event::kMove, 0, false, true, 0, true},
        LookCase{"move_while_inactive_returns_to_normal", 1, Event::kMove, 0, true, false, 0, true},
        LookCase{"move_away_from_normal_changes_nothing", 0, Event::kMove, 0, false, true, 0, false},
        LookCase{"leave_returns_to_normal", 1, Event::kLeave, 0, true, true, 0, true},
        LookCase{"leave_when_normal_changes_nothing", 0, Event::kLeave, 0, false, true, 0, false},
        LookCase{"press_over_shows_pressed", 1, Event::kDown, kLeft, true, true, 2, true},
        LookCase{"press_while_inactive_changes_nothing", 1, Event::kDown, kLeft, true, false, 1, false},
        LookCase{"release_over_shows_hover", 2, Event::kUp, 0, true, true, 1, true},
        LookCase{"release_away_keeps_pressed", 2, Event::kUp, 0, false, true, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST beside the parameterized suite of the same name; that one is registered under the
// Transitions/ prefix, so the two do not clash.
TEST(ButtonLookTest, ClickThroughTheWindowPressesAndReleasesTheLook) {
  SkinFixture fixture;
  CMyButton button;
  button.Attach(&fixture.button());
  // Window coordinates this time: the button starts at (692, 523), so this is (68, 25) inside it.
  fixture.window().MouseMove(0, {760, 548});
  EXPECT_EQ(button.m_state, CMyButton::kHover);
  fixture.window().LButtonDown(kLeft, {760, 548});
  EXPECT_EQ(button.m_state, CMyButton::kPressed);
  fixture.window().MouseMove(kLeft, {761, 548});  // one pixel while held
  EXPECT_EQ(button.m_state, CMyButton::kHover);
  fixture.window().LButtonUp(0, {761, 548});
  EXPECT_EQ(button.m_state, CMyButton::kHover);
  fixture.window().MouseMove(0, {100, 100});  // leaves it
  EXPECT_EQ(button.m_state, CMyButton::kNormal);
}

TEST(ButtonDrawTest, DrawsTheLookOfItsStateAndNothingWithoutBitmaps) {
  CMyButton button;
  // An undrawn canvas reads 0, so 0 after DrawItem means nothing was painted.
  platform::Canvas empty(141, 51);
  button.DrawItem(empty.context(), {0, 0, 141, 51});
  EXPECT_EQ(empty.Pixel(70, 25), 0u);

  button.SetBitmaps(IDB_START_NORMAL, IDB_START_HOVER, IDB_START_PRESSED);
  // Only the first pair spells out its type, and the others take it from there. Each state gets a
  // new canvas, so an earlier look cannot show through.
  for (const auto& [state, id] : {std::pair{0, IDB_START_NORMAL}, {1, IDB_START_HOVER}, {2, IDB_START_PRESSED}}) {
    button.m_state = state;
    platform::Canvas canvas(141, 51);
    button.DrawItem(canvas.context(), {0, 0, 141, 51});
    EXPECT_EQ(canvas.Pixel(70, 25), BitmapPixel(id, 70, 25)) << state;
  }
}

// The columns are the fraction of the 552 pixel width: 0.5 gives 276.
struct FillCase {
  const char* name;
  float fraction;
  int filledColumns;
};

void PrintTo(const FillCase& fillCase, std::ostream* out) { *out << fillCase.name; }

class PictureFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(PictureFillTest, ShowsTheBitmapAsWideAsTheFractionOverBlack) {
  CMyPicture picture;
  ASSERT_TRUE(picture.m_bitmap.Load(IDB_PROGRESS_FILL));
  picture.m_fraction = GetParam().fraction;
  platform::Canvas canvas(552, 10);
  picture.DrawItem(canvas.context(), {0, 0, 552, 10});

  const int filled = GetParam().filledColumns;
  // For half, column 275 must match the bitmap's own column 275, so the picture is cut off at the
  // fraction and not squeezed into it. An empty fill has no last column to read.
  if (filled > 0) {
    EXPECT_EQ(canvas.Pixel(0, 5), BitmapPixel(IDB_PROGRESS_FILL, 0, 5));
    EXPECT_EQ(canvas.Pixel(filled - 1, 5), BitmapPixel(IDB_PROGRESS_FILL, filled - 1, 5));
  }
  // The first column past the fill, 276 for half; a full picture has none, and 552 would lie
  // outside the canvas.
  if (filled < 552) {
    EXPECT_EQ(canvas.Pixel(filled, 5), kBlack);
  }
  // The far corner shows that the background, or a full fill, reaches the last column and row.
  EXPECT_EQ(canvas.Pixel(551, 9), filled == 552 ? BitmapPixel(IDB_PROGRESS_FILL, 551, 9) : kBlack);
}

INSTANTIATE_TEST_SUITE_P(Fractions, PictureFillTest,
                         ::testing::Values(FillCase{"empty", 0.0f, 0}, FillCase{"half", 0.5f, 276},
                                           FillCase{"full", 1.0f, 552}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureFillTest, DrawsNothingWithoutABitmap) {
  CMyPicture picture;
  picture.m_fraction = 1.0f;
  platform::Canvas canvas(552, 10);
  picture.DrawItem(canvas.context(), {0, 0, 552, 10});
  // Still 0 and not black: without a bitmap even the background is left out, whatever the
  // fraction.
  EXPECT_EQ(canvas.Pixel(10, 5), 0u);
}

}  // namespace
