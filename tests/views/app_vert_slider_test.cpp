/*
 * Checks a vertical slider from its arithmetic up to its pixels. The scale is tested on its own
 * first: pointer height to fraction, fraction to value, value to thumb and label position. Then a
 * slider in a scene gets mouse events, and each reported value is fed back as new params, as an
 * owning view would do. Virtual time drives the hiding of the label, so tests advance the
 * scheduler instead of waiting. The last tests cover the magnification slider built on top, by its
 * params, its callback and a rendered picture.
 */
#include "app_core/views/shared/app_vert_slider.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app_core/views/main/channel/magnification_slider.h"
#include "app_core/views/shared/float_text.h"
#include "app_core/views/shared/vert_slider_scale.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/screen/view_harness.h"
#include "views/view_pictures.h"

namespace mix {
namespace {

using ::mix::test::views::colorNear;
using ::mix::test::views::pixelAt;

// ---- arithmetic ------------------------------------------------------------

struct HysteresisCase {
  int value;
  int max;
  // Fraction of the range, 0 for the value 0 and 1 for max.
  double q;
  int expected;
};

class SliderHysteresisTest : public ::testing::TestWithParam<HysteresisCase> {};

TEST_P(SliderHysteresisTest, RoundsTowardsTheCurrentValue) {
  const HysteresisCase& c = GetParam();
  EXPECT_EQ(VertSliderScale(c.value, c.max).valueAt(c.q), c.expected)
      << "value " << c.value << ", q " << c.q;
}

INSTANTIATE_TEST_SUITE_P(Cases, SliderHysteresisTest,
                         ::testing::Values(HysteresisCase{10, 20, 0.545, 10}, HysteresisCase{10, 20, 0.55, 11},
                                           HysteresisCase{10, 20, 0.455, 10}, HysteresisCase{10, 20, 0.45, 9},
                                           HysteresisCase{5, 20, 0.26, 5}, HysteresisCase{5, 20, 0.3, 6},
                                           HysteresisCase{0, 20, 0.0, 0}, HysteresisCase{20, 20, 1.0, 20},
                                           HysteresisCase{25, 20, 0.99, 20}, HysteresisCase{-3, 20, 0.01, 0}));

struct PointerCase {
  const char* name;
  double y;
  // Empty until the slider has been laid out; the scale then counts the height as 1, as it does
  // for a height of 0.
  std::optional<double> height;
  int expected;
};

class SliderPointerTest : public ::testing::TestWithParam<PointerCase> {};

// The pointer's y runs downwards and the value upwards, so the fraction is 1 - y / height, held to
// 0..1. With the collapsed area, y 0.25 over a height of 1 gives 0.75, and of 20 that is 15.
TEST_P(SliderPointerTest, MapsTheWholeHeight) {
  const PointerCase& c = GetParam();
  EXPECT_EQ(VertSliderScale(10, 20).valueAtPointer(c.y, c.height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderPointerTest,
    ::testing::Values(PointerCase{"TopEdgeIsMax", 0, 37.0, 20}, PointerCase{"AboveTheTopIsMax", -5, 37.0, 20},
                      PointerCase{"BottomEdgeIsZero", 37, 37.0, 0}, PointerCase{"BelowTheBottomIsZero", 60, 37.0, 0},
                      PointerCase{"Middle", 18.5, 37.0, 10},
                      PointerCase{"BeforeLayoutTheHeightIsOne", 0.5, std::nullopt, 10},
                      PointerCase{"BeforeLayoutPastOneIsZero", 2, std::nullopt, 0},
                      PointerCase{"CollapsedAreaCountsAsOneHigh", 0.25, 0.0, 15}),
    [](const ::testing::TestParamInfo<PointerCase>& instance) { return instance.param.name; });

TEST(SliderGeometryTest, ThumbAndLabelTravelTogether) {
  EXPECT_DOUBLE_EQ(VertSliderScale(25, 20).proportion(), 1.0);
  EXPECT_DOUBLE_EQ(VertSliderScale(-2, 20).proportion(), 0.0);
  EXPECT_DOUBLE_EQ(VertSliderScale(7, 20).proportion(), 0.35);
  // The thumb's centre stays 4 units inside either edge, so on a height of 37 it travels 29 units:
  // y = 33 - 29 * p.
  EXPECT_DOUBLE_EQ(VertSliderScale::thumbCentreY(37, 0), 33);
  EXPECT_DOUBLE_EQ(VertSliderScale::thumbCentreY(37, 1), 4);
  for (double p : {0.0, 0.35, 1.0}) {
    const SliderLabelPlacement placement = VertSliderScale::labelPlacement(37, p);
    FloatTextParams params;
    params.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    params.top = placement.top;
    params.right = placement.right;
    params.bottom = placement.bottom;
    // The placement is only offsets for the label's box; resolving it through FloatText shows that
    // the text really lands level with the thumb, for p 0.35 at y 22.85.
    const QRectF label = FloatText::labelRect(QSizeF(8, 37), params, 10);
    EXPECT_NEAR(label.center().y(), VertSliderScale::thumbCentreY(37, p), 1e-9) << "p " << p;
    EXPECT_DOUBLE_EQ(label.right(), -1);
  }
}

// ---- through the view ------------------------------------------------------

class AppVertSliderViewTest : public ::testing::Test {
protected:
  // Device pixels per unit: a move of 0.5 units in these tests is one pixel on the viewport.
  static constexpr qreal scale = 2;

  AppVertSliderViewTest() {
    slider = new AppVertSlider;
    // The scene takes ownership of the slider, so the fixture never deletes it.
    harness.scene.addItem(slider);
    slider->setGeometry(QRectF(30, 4, 8, 37));
    build(10);
  }

  // Plays the owner: the reported value comes back as the current one, and later rounding starts
  // from it. This calls setParams while the slider is still inside onChanged, so the slider has to
  // bear having its params, callback included, replaced during the call.
  void build(int value) {
    AppVertSliderParams p;
    p.value = value;
    p.max = 20;
    p.valueText = QString::number(value * 3);
    p.onChanged = [this](int v) {
      reports.push_back(v);
      build(v);
    };
    slider->setParams(p);
  }

  // The item that takes the mouse; the points given in the tests are in its coordinates.
  QGraphicsItem* area() const { return slider->floatText()->child(); }
  bool labelShown() const { return slider->floatText()->params().visible; }

  // Declared before the harness, so it is built first and destroyed after it.
  VirtualScheduler scheduler;
  mix::test::ViewHarness harness{QSizeF(60, 45), scale};
  AppVertSlider* slider = nullptr;
  std::vector<int> reports;
};

TEST_F(AppVertSliderViewTest, PressJumpsToThePointerAndShowsTheLabel) {
  harness.press(area(), QPointF(4, 9));  // q = 0.757
  // 0.757 * 20 is 15.1, which coming from 10 rounds down to 15.
  EXPECT_EQ(reports, std::vector<int>{15});
  EXPECT_TRUE(labelShown());
  harness.release(area(), QPointF(4, 9));
  // The label outlasts the release by 1000 units of virtual time; 999 and then 1 pin the exact
  // moment.
  scheduler.advanceBy(Duration(999));
  EXPECT_TRUE(labelShown());
  scheduler.advanceBy(Duration(1));
  EXPECT_FALSE(labelShown());
}

TEST_F(AppVertSliderViewTest, DraggingPastTheEndsKeepsReportingTheEnds) {
  harness.press(area(), QPointF(4, 18.5));
  harness.move(area(), QPointF(4, -10));
  harness.move(area(), QPointF(4, -20));
  harness.move(area(), QPointF(4, 60));
  harness.release(area(), QPointF(4, 60));
  // Reports are not filtered for change: the press on the current value sends 10, and the second
  // move above the top sends 20 again. The release adds nothing.
  EXPECT_EQ(reports, (std::vector<int>{10, 20, 20, 0}));
}

TEST_F(AppVertSliderViewTest, FollowsThePointerFromTheSlopOn) {
  harness.press(area(), QPointF(4, 18.5));  // q = 0.5
  harness.move(area(), QPointF(4, 18));     // 1 px: within the slop
  EXPECT_EQ(reports, std::vector<int>{10});
  harness.move(area(), QPointF(4, 16.5));  // 4 px: q = 0.554, v = 11.08
  harness.release(area(), QPointF(4, 16.5));
  EXPECT_EQ(reports, (std::vector<int>{10, 11}));
}

TEST_F(AppVertSliderViewTest, LosingTheGrabWhileHeldHidesTheLabelAfterItsTimer) {
  harness.press(area(), QPointF(4, 18.5));
  harness.move(area(), QPointF(4, 10));
  ASSERT_TRUE(labelShown());
  // Disabling an item makes Qt take the mouse grab from it, so the drag ends without a release
  // event.
  slider->setEnabled(false);
  scheduler.advanceBy(Duration(999));
  EXPECT_TRUE(labelShown());
  scheduler.advanceBy(Duration(1));
  EXPECT_FALSE(labelShown());
  const std::size_t before = reports.size();
  harness.move(area(), QPointF(4, 2));
  harness.release(area(), QPointF(4, 2));
  // The drag does not resume: a move and a release after the lost grab report nothing.
  EXPECT_EQ(reports.size(), before);
}

TEST_F(AppVertSliderViewTest, DoubleClickOnlyShowsTheLabel) {
  harness.click(area(), QPointF(4, 18.5));
  reports.clear();
  // A plain press at y 2 would give 0.946 * 20 = 18.9 and report 18, so an empty list shows that
  // the double click sets no value.
  QTest::mouseDClick(harness.viewport(), Qt::LeftButton, {}, harness.at(area(), QPointF(4, 2)));
  harness.release(area(), QPointF(4, 2));
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(labelShown());
  scheduler.advanceBy(Duration(1000));
  EXPECT_FALSE(labelShown());
}

TEST_F(AppVertSliderViewTest, LabelFollowsTheThumb) {
  harness.press(area(), QPointF(4, 9));
  const QRectF label = slider->floatText()->labelRect();
  // The press has already set the value to 15, so the label sits at the thumb's 11.25 and not at
  // the pointer's 9.
  EXPECT_NEAR(label.center().y(), VertSliderScale::thumbCentreY(37, 15.0 / 20), 1e-9);
  EXPECT_DOUBLE_EQ(label.right(), -1);
  harness.release(area(), QPointF(4, 9));
}

TEST(AppVertSliderLayoutTest, BeforeTheFirstLayoutTheLabelBoxUsesHeightZero) {
  AppVertSlider slider;
  AppVertSliderParams p;
  p.value = 10;
  p.max = 20;
  p.valueText = QStringLiteral("30");
  slider.setParams(p);
  EXPECT_FALSE(slider.laidOutHeight().has_value());
  EXPECT_DOUBLE_EQ(slider.floatText()->params().top, 4);      // -(0 - 8) * 0.5
  EXPECT_DOUBLE_EQ(slider.floatText()->params().bottom, -8);  // (0 - 8) * 0.5 - 4
  // Layout alone must recompute the label's box, with no second setParams: the top becomes -(37 -
  // 8) * 0.5.
  slider.setGeometry(QRectF(0, 0, 8, 37));
  EXPECT_EQ(slider.laidOutHeight(), 37.0);
  EXPECT_DOUBLE_EQ(slider.floatText()->params().top, -14.5);
}

// ---- the magnification slider ------------------------------------------------

TEST(MagnificationSliderTest, ShowsTheTableRowOfTheSetting) {
  struct Case {
    int setting;
    const char* label;
  };
  // The label is three times the setting, with the row held to 0..20: 25 shows the last row's 60
  // and -4 the first row's 0.
  for (const Case c : {Case{0, "0"}, Case{7, "21"}, Case{20, "60"}, Case{25, "60"}, Case{-4, "0"}}) {
    MagnificationSlider slider(0);
    slider.setParams({c.setting, {}});
    const AppVertSliderParams& p = slider.slider()->params();
    EXPECT_EQ(p.value, c.setting) << "unclamped: the slider clamps for drawing";
    EXPECT_EQ(p.max, 20);
    EXPECT_EQ(p.valueText.toStdString(), c.label) << "setting " << c.setting;
  }
  MagnificationSlider fresh(1);
  // Before any setParams the slider already shows setting 0.
  EXPECT_EQ(fresh.slider()->params().value, 0);
  EXPECT_EQ(fresh.slider()->params().valueText, QStringLiteral("0"));
}

TEST(MagnificationSliderTest, PressAtTheThumbSendsTheSameValueAgain) {
  VirtualScheduler scheduler;
  mix::test::ViewHarness harness(QSizeF(40, 45), 2);
  auto* slider = new MagnificationSlider(0);
  harness.scene.addItem(slider);
  slider->setGeometry(QRectF(3, 4, 8, 37));
  std::vector<int> sent;
  slider->setParams({7, [&](int v) { sent.push_back(v); }});
  QGraphicsItem* area = slider->slider()->floatText()->child();
  // The thumb's centre for 7 of 20 on a 37-high slider.
  harness.click(area, QPointF(4, VertSliderScale::thumbCentreY(37, 0.35)));
  // The thumb travels 29 units but the pointer maps over all 37, so the thumb's centre at 22.85
  // reads as about 7.6. Rounding towards the current value makes it 7, which is sent although
  // unchanged.
  EXPECT_EQ(sent, std::vector<int>{7});
  scheduler.advanceBy(Duration(1000));
}

// ---- pictures --------------------------------------------------------------

TEST(AppVertSliderPictureTest, PositionsAndLabel) {
  constexpr qreal scale = 2;
  VirtualScheduler scheduler;
  mix::test::ViewHarness harness(QSizeF(130, 45), scale);
  std::vector<MagnificationSlider*> sliders;
  const int settings[] = {0, 7, 20, 25, 10};
  for (int i = 0; i < 5; ++i) {
    auto* slider = new MagnificationSlider(0);
    harness.scene.addItem(slider);
    // A step of 24 leaves 16 units free to the left of each 8-wide slider, room for a label; the
    // last ends at 128 of 130.
    slider->setGeometry(QRectF(24 + 24 * i, 4, 8, 37));
    slider->setParams({settings[i], {}});
    sliders.push_back(slider);
  }
  // The last one is being handled: its label shows beside the thumb.
  QGraphicsItem* handled = sliders[4]->slider()->floatText()->child();
  // Held through the rendering, so the label is still up; y 18.5 is the middle and keeps the value
  // at 10.
  harness.press(handled, QPointF(4, VertSliderScale::thumbCentreY(37, 0.5)));
  mix::test::views::finishAnimations(harness.scene);
  const QImage image = mix::test::views::renderScene(harness.scene, QRectF(0, 0, 130, 45), scale, QColor(0x3C, 0x46, 0x56));
  EXPECT_TRUE(mix::test::views::matchesReference(image, "app_vert_slider"));
  const QColor white(0xFF, 0xFF, 0xFF), black(0x00, 0x00, 0x00);
  // Takes a point in the i-th slider's own coordinates and reads the picture there.
  auto at = [&](int i, QPointF p) { return pixelAt(image, sliders[i]->mapToScene(p), scale); };
  // 0: thumb at the bottom, bare track at the top; 20 and 25: thumb at the top.
  EXPECT_TRUE(colorNear(at(0, {4, 33}), white));
  EXPECT_TRUE(colorNear(at(0, {4, 2}), black));
  EXPECT_TRUE(colorNear(at(2, {4, 4}), white));
  // Setting 25 reaches the slider unclamped, yet its proportion stops at 1, so it must look like
  // 20.
  EXPECT_TRUE(colorNear(at(3, {4, 4}), white));
  EXPECT_TRUE(colorNear(at(3, {4, 33}), black));
  // 7 of 20.
  EXPECT_TRUE(colorNear(at(1, {4, VertSliderScale::thumbCentreY(37, 0.35)}), white));
  // The track is 2 wide: beside it the background shows.
  EXPECT_TRUE(colorNear(at(0, {1.5, 2}), QColor(0x3C, 0x46, 0x56)));
  // The label: black, ending one unit left of the slider, level with the thumb.
  EXPECT_TRUE(colorNear(at(4, {-1.5, 18.5}), black));
  EXPECT_TRUE(colorNear(at(4, {-0.5, 18.5}), QColor(0x3C, 0x46, 0x56)));
  harness.release(handled, QPointF(4, 18.5));
  scheduler.advanceBy(Duration(1000));
}

}  // namespace
}  // namespace mix
