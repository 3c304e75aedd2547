/*
 * Tests the image button and the two-segment toggle, from single taps up to a rendered picture.
 * The interaction tests share a fixture whose harness drives the mouse in item coordinates and
 * whose lambdas count the callbacks. The caller owns the selection: a tap on a toggle just calls
 * back, and the fills change when setParams comes again with another index. Colour changes and
 * highlights are animated, so a test that reads a settled state first runs the animations to their
 * end.
 */
#include <gtest/gtest.h>

#include <QVariantAnimation>

#include "app_core/views/shared/app_image_button.h"
#include "app_core/views/shared/app_image_toggle_button.h"
#include "support/screen/view_harness.h"
#include "views/view_pictures.h"

namespace mix {
namespace {

using ::mix::test::views::colorNear;
using ::mix::test::views::pixelAt;

// Fill of a button that is on and of the selected segment; grey is the fill otherwise. The halfway
// colour of the animation test is worked out from this pair.
const QColor blue(0x72, 0x9D, 0xF7);
const QColor grey(0x89, 0x89, 0x89);

AppImageToggleButtonData segment(const QString& name, bool icon) {
  const QString base = QStringLiteral("assets/images/") + name;
  AppImageToggleButtonData d{base + "_off.png", base + "_on.png", {}, {}, {}};
  if (icon) {
    d.offIcon = QStringLiteral("assets/images/usb_out_icon_off.png");
    d.onIcon = QStringLiteral("assets/images/usb_out_icon_on.png");
  }
  return d;
}

// The place in the list is the index that selects: music is 0 and lies on top, streaming is 1 and
// lies below.
std::vector<AppImageToggleButtonData> modeSegments() { return {segment("music", false), segment("streaming", false)}; }

std::vector<AppImageToggleButtonData> headphoneSegments() {
  return {segment("usb_out_1_2", true), segment("usb_out_3_4", true)};
}

TEST(AppImageToggleButtonDataTest, IconNeedsBothPaths) {
  struct Case {
    const char* off;
    const char* on;
    bool icon;
  };
  for (const Case c : {Case{"", "", false}, Case{"a.png", "", false}, Case{"", "b.png", false}, Case{"a.png", "b.png", true}}) {
    const AppImageToggleButtonData d{"off.png", "on.png", c.off, c.on, {}};
    // The quotes keep an empty path visible in a failure message.
    EXPECT_EQ(d.hasIcon(), c.icon) << "'" << c.off << "', '" << c.on << "'";
  }
}

class ImageButtonViewTest : public ::testing::Test {
protected:
  // The scene takes ownership of both items, so the raw pointers are never deleted here. At 50 by
  // 16, the point (25, 8) used by the clicks is the middle of the button, and of a segment as
  // well, two of which share the toggle's height of 32.
  ImageButtonViewTest() {
    button = new AppImageButton;
    harness.scene.addItem(button);
    button->setGeometry(QRectF(10, 10, 50, 16));
    toggle = new AppImageToggleButton;
    harness.scene.addItem(toggle);
    toggle->setGeometry(QRectF(80, 2, 50, 32));
    buildToggle(0);
  }

  // Plays the caller's rebuild with a new index. The callback counts and leaves the selection
  // alone, so a test can tell what the toggle does by itself from what a rebuild does.
  void buildToggle(int selected) { toggle->setParams({modeSegments(), selected, [this] { ++toggleTaps; }, {}}); }

  mix::test::ViewHarness harness{QSizeF(140, 40), 2};
  AppImageButton* button = nullptr;
  AppImageToggleButton* toggle = nullptr;
  int buttonTaps = 0;
  int toggleTaps = 0;
};

TEST_F(ImageButtonViewTest, ButtonReportsTapsInBothStates) {
  // The second round taps a button that is already on: unlike the selected segment of a toggle, it
  // still reports.
  for (bool on : {false, true}) {
    button->setParams({QStringLiteral("assets/images/loopback.png"), on, [this] { ++buttonTaps; }, {}});
    harness.click(button, QPointF(25, 8));
  }
  EXPECT_EQ(buttonTaps, 2);
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ImageButtonViewTest, ReleaseOutsideIsNoTap) {
  button->setParams({QStringLiteral("assets/images/loopback.png"), false, [this] { ++buttonTaps; }, {}});
  harness.press(button, QPointF(25, 8));
  EXPECT_TRUE(button->highlighted());
  // The button is 16 high, so y 40 is 24 units below its bottom edge.
  harness.move(button, QPointF(25, 40));
  harness.release(button, QPointF(25, 40));
  EXPECT_EQ(buttonTaps, 0);
}

// The screen disables the mixer when the link drops, which takes the mouse
// from a held button; no release follows. The highlight must still fade.
TEST_F(ImageButtonViewTest, LosingTheGrabWhileHeldFadesTheHighlight) {
  // Disabling an item in Qt disables its children too, so the button loses the mouse through its
  // parent, without a call on the button itself.
  auto* mixer = new ViewItem;
  harness.scene.addItem(mixer);
  button->setParentItem(mixer);
  button->setParams({QStringLiteral("assets/images/loopback.png"), false, [this] { ++buttonTaps; }, {}});
  harness.press(button, QPointF(25, 8));
  mix::test::views::finishAnimations(harness.scene);  // fully spread
  ASSERT_TRUE(button->highlighted());
  mixer->setEnabled(false);
  // highlighted() covers the fade as well as the press, so it turns false only after the
  // animations have run out.
  EXPECT_TRUE(button->highlighted()) << "fading, as after a release";
  mix::test::views::finishAnimations(harness.scene);
  EXPECT_FALSE(button->highlighted());
  // Nothing left on the surface: its fill alone.
  mixer->setEnabled(true);
  const QImage image = mix::test::views::renderScene(harness.scene, harness.scene.sceneRect(), 2, QColor(0, 0, 0));
  EXPECT_TRUE(colorNear(pixelAt(image, button->mapToScene(QPointF(4, 8)), 2), grey));
  // The release that finally comes is no tap.
  harness.release(button, QPointF(25, 8));
  EXPECT_EQ(buttonTaps, 0);
  // A complete click counts again, so the lost grab has left no half-finished press behind.
  harness.click(button, QPointF(25, 8));
  EXPECT_EQ(buttonTaps, 1);
}

TEST_F(ImageButtonViewTest, FillColourIsAnimatedOverTwoHundredMilliseconds) {
  button->setParams({QStringLiteral("assets/images/loopback.png"), false, {}, {}});
  EXPECT_EQ(button->fillColor(), grey) << "the first build takes its colour at once";
  button->setParams({QStringLiteral("assets/images/loopback.png"), true, {}, {}});
  QVariantAnimation* colour = nullptr;
  // The button may own further animations, so the running one is picked. If none runs, the assert
  // below stops the test before the null pointer is used.
  for (auto* a : button->findChildren<QVariantAnimation*>())
    if (a->state() == QAbstractAnimation::Running) colour = a;
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->duration(), 200);
  // Sets the animation's clock by hand, so no real time has to pass. Halfway, red should be (137 +
  // 114) / 2 = 125 and blue (137 + 247) / 2 = 192, with 2 to spare for rounding.
  colour->setCurrentTime(100);
  const QColor mid = button->fillColor();
  EXPECT_NEAR(mid.red(), (grey.red() + blue.red()) / 2, 2);
  EXPECT_NEAR(mid.blue(), (grey.blue() + blue.blue()) / 2, 2);
  colour->setCurrentTime(200);
  EXPECT_EQ(button->fillColor(), blue);
}

TEST_F(ImageButtonViewTest, TappingTheSelectedSegmentDoesNothing) {
  // Segment 0 is selected by the fixture's constructor. It gives no sign of being tappable either:
  // no highlight and no cursor of its own.
  harness.click(toggle->segment(0), QPointF(25, 8));
  EXPECT_EQ(toggleTaps, 0);
  EXPECT_FALSE(toggle->segment(0)->highlighted());
  EXPECT_FALSE(toggle->segment(0)->hasCursor());
}

TEST_F(ImageButtonViewTest, TappingTheOtherSegmentCallsBackOnceAndWaitsForTheRebuild) {
  harness.click(toggle->segment(1), QPointF(25, 8));
  EXPECT_EQ(toggleTaps, 1);
  EXPECT_EQ(toggle->segment(1)->cursor().shape(), Qt::PointingHandCursor);
  // Run to the end first, so that a colour change started by the tap itself would show in full
  // below.
  mix::test::views::finishAnimations(harness.scene);
  EXPECT_EQ(toggle->segment(0)->fillColor(), blue) << "nothing moves until the caller rebuilds";
  EXPECT_EQ(toggle->segment(1)->fillColor(), grey);
  buildToggle(1);
  mix::test::views::finishAnimations(harness.scene);
  EXPECT_EQ(toggle->segment(0)->fillColor(), grey);
  EXPECT_EQ(toggle->segment(1)->fillColor(), blue);
  // The roles have swapped: segment 0, dead to taps while selected, now calls back and brings the
  // count to 2.
  harness.click(toggle->segment(0), QPointF(25, 8));
  EXPECT_EQ(toggleTaps, 2);
}

TEST_F(ImageButtonViewTest, AnIndexMatchingNoSegmentSelectsNone) {
  // With two segments, 5 is past the end. It is not clamped to the last one: both stay grey and
  // tappable.
  buildToggle(5);
  mix::test::views::finishAnimations(harness.scene);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(toggle->segment(i)->fillColor(), grey);
    EXPECT_TRUE(toggle->segment(i)->tappable());
  }
  harness.click(toggle->segment(0), QPointF(25, 8));
  EXPECT_EQ(toggleTaps, 1);
}

// ---- pictures --------------------------------------------------------------

TEST(ImageButtonPictureTest, ButtonsAndSelectors) {
  constexpr qreal scale = 2;
  mix::test::ViewHarness harness(QSizeF(290, 40), scale);
  QGraphicsScene& scene = harness.scene;
  auto* off = new AppImageButton;
  auto* on = new AppImageButton;
  for (auto* b : {off, on}) scene.addItem(b);
  off->setGeometry(QRectF(6, 12, 50, 16));
  on->setGeometry(QRectF(62, 12, 50, 16));
  off->setParams({QStringLiteral("assets/images/loopback.png"), false, {}, {}});
  on->setParams({QStringLiteral("assets/images/loopback.png"), true, {}, {}});
  auto* mode = new AppImageToggleButton;
  auto* headphones = new AppImageToggleButton;
  for (auto* t : {mode, headphones}) scene.addItem(t);
  mode->setGeometry(QRectF(122, 4, 50, 32));
  headphones->setGeometry(QRectF(182, 4, 70, 32));
  mode->setParams({modeSegments(), 1, {}, {}});
  headphones->setParams({headphoneSegments(), 0, {}, {}});
  // The background differs from the off fill (0x5F against 0x89), so the corner checks can tell
  // the two apart.
  const QImage image = mix::test::views::renderScene(scene, QRectF(0, 0, 260, 40), scale, QColor(0x5F, 0x5F, 0x5F));
  EXPECT_TRUE(mix::test::views::matchesReference(image, "image_buttons"));
  // Takes a point in an item's own coordinates, so the checks below do not depend on where the
  // item lies in the scene.
  auto at = [&](QGraphicsItem* item, QPointF p) { return pixelAt(image, item->mapToScene(p), scale); };
  // Fills, away from the captions.
  EXPECT_TRUE(colorNear(at(off, {2, 8}), grey));
  EXPECT_TRUE(colorNear(at(on, {2, 8}), blue));
  EXPECT_TRUE(colorNear(at(mode, {2, 8}), grey));
  EXPECT_TRUE(colorNear(at(mode, {2, 24}), blue));
  // Sampled 2 units from the right edge of the 70-wide segment, because the icon takes up the
  // left.
  EXPECT_TRUE(colorNear(at(headphones, {68, 8}), blue));
  EXPECT_TRUE(colorNear(at(headphones, {68, 24}), grey));
  // Rounded corners let the background through.
  EXPECT_TRUE(colorNear(at(on, {0.25, 0.25}), QColor(0x5F, 0x5F, 0x5F), 24));
  // At scale 2, 0.25 units is the middle of the corner pixel. Smoothing may leave a trace of the
  // fill there, hence the wider tolerance of 24.
  EXPECT_TRUE(colorNear(at(headphones, {0.25, 0.25}), QColor(0x5F, 0x5F, 0x5F), 24));
  // The icon sits at the left of the selected headphone segment, in white.
  bool iconSeen = false;
  // Looks at 16 by 16 points, one per pixel at scale 2. One white hit is enough, so the test does
  // not depend on the icon's exact shape.
  for (qreal x = 2; x < 10; x += 0.5)
    for (qreal y = 4; y < 12; y += 0.5) iconSeen = iconSeen || colorNear(at(headphones, {x, y}), QColor(0xFF, 0xFF, 0xFF), 20);
  EXPECT_TRUE(iconSeen);
}

}  // namespace
}  // namespace mix
