/*
 * Tests a dial from its arithmetic up to its pixels. The first groups pass drag distances and
 * ratios straight to the helper classes. The view fixtures send pointer events through a real
 * view, and a virtual scheduler decides when the label's hide timer fires. The last group renders
 * rows of dials and checks single pixels as well as whole reference pictures. In the gesture
 * fixture a report rebuilds the dial with the reported value, so the next move starts from there.
 */
#include "app_core/views/shared/app_dial.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <optional>
#include <vector>

#include "app_core/views/shared/dial_drag.h"
#include "app_core/views/shared/dial_ring.h"
#include "app_core/views/shared/float_text.h"
#include "app_core/views/shared/vertical_drag_gesture.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/screen/view_harness.h"
#include "views/view_pictures.h"

namespace mix {
namespace {

using ::mix::test::views::colorNear;
using ::mix::test::views::pixelAt;

// ---- drag arithmetic ------------------------------------------------------

struct DragCase {
  const char* name;
  // Passed unchanged to each update of the case, as if nobody rebuilt the dial between moves.
  int value;
  std::vector<double> dys;  // per update, positive downwards
  // One entry for each update; nullopt stands for an update that reported nothing.
  std::vector<std::optional<int>> reports;
  double remainder;
};

class DialDragTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(DialDragTest, ReportsWholeStepsAndCarriesTheFraction) {
  const DragCase& c = GetParam();
  DialDrag drag;
  std::vector<std::optional<int>> reports;
  for (double dy : c.dys) reports.push_back(drag.update(dy, c.value));
  EXPECT_EQ(reports, c.reports);
  // Compared with a tolerance because 1.3 steps per unit has no exact binary form.
  EXPECT_NEAR(drag.remainder(), c.remainder, 1e-9);
}

// One unit of travel is 1.3 steps, and up counts as positive. Ten units up make 13 steps, 50 to
// 63. Two units down at 0 make -2.6: two whole steps are used up although the value stays at 0,
// and -0.6 is carried. From 95, 13 steps would reach 108, so 100 is reported, both times because
// the case keeps the value at 95.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialDragTest,
    ::testing::Values(
        DragCase{"HalfUnitReportsNothing", 50, {-0.5}, {std::nullopt}, 0.5},
        DragCase{"TwoHalvesMakeOneStepAndCarryPointThree", 50, {-0.5, -0.5}, {std::nullopt, 51}, 0.3},
        DragCase{"TenUnitsUpAreThirteenSteps", 50, {-10}, {63}, 0.0},
        DragCase{"DownAtZeroStillReportsZero", 0, {2}, {0}, -0.6},
        DragCase{"OneUnitDownIsMinusOneStep", 50, {1}, {49}, -0.3},
        DragCase{"BeyondTheTopReportsOneHundred", 95, {-10, -10}, {100, 100}, 0.0},
        DragCase{"SidewaysWobbleCancelsOut", 50, {-0.6, 0.6}, {std::nullopt, std::nullopt}, 0.0}),
    [](const ::testing::TestParamInfo<DragCase>& instance) { return instance.param.name; });

// ---- ring and knob --------------------------------------------------------

TEST(DialRingTest, RatioClampsToTheTravel) {
  EXPECT_DOUBLE_EQ(DialRing::ratio(-5), 0.0);
  EXPECT_DOUBLE_EQ(DialRing::ratio(0), 0.0);
  EXPECT_DOUBLE_EQ(DialRing::ratio(37), 0.37);
  EXPECT_DOUBLE_EQ(DialRing::ratio(100), 1.0);
  EXPECT_DOUBLE_EQ(DialRing::ratio(140), 1.0);
  // The knob travels 270 degrees centred on twelve o'clock, so the angle is -135 + 270 × ratio.
  EXPECT_DOUBLE_EQ(DialRing::knobAngle(0), -135);
  EXPECT_DOUBLE_EQ(DialRing::knobAngle(0.5), 0);
  EXPECT_DOUBLE_EQ(DialRing::knobAngle(1), 135);
}

struct RingCase {
  const char* name;
  bool bipolar;
  double ratio;
  // The start angle and sweep of the lit arc, or nullopt where no arc is to be drawn.
  std::optional<ArcSpan> value;
};

class DialRingArcTest : public ::testing::TestWithParam<RingCase> {};

TEST_P(DialRingArcTest, ValueArc) {
  const RingCase& c = GetParam();
  const DialRing ring = DialRing::of(QSizeF(16.5, 22), c.bipolar, c.ratio);
  // The ring is centred on the knob: (8.25, 13), radius 11.
  EXPECT_EQ(ring.arcRect, QRectF(-2.75, 2, 22, 22));
  // Starts at the lower left (135) and sweeps 270 degrees clockwise over the top, which is angle
  // 270, to the lower right.
  EXPECT_EQ(ring.track, (ArcSpan{135, 270}));
  EXPECT_EQ(ring.value, c.value);
  // Only a bipolar ring has the tick that marks its centre.
  EXPECT_EQ(ring.tick.has_value(), c.bipolar);
  if (ring.tick) {
    EXPECT_EQ(*ring.tick, QLineF(8.25, -0.25, 8.25, 4.25));
  }
}

// A level arc starts at 135 and sweeps 270 × ratio. A pan arc lies between the knob's position and
// twelve o'clock (270): ratio 0.25 puts the knob at 135 + 67.5 = 202.5, leaving a sweep of 67.5 up
// to the top, while 0.75 starts at the top and sweeps 67.5 beyond it. At 0.5 the sweep is zero and
// there is no arc.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialRingArcTest,
    ::testing::Values(RingCase{"LevelAtZeroHasNoArc", false, 0.0, std::nullopt},
                      RingCase{"LevelHalfway", false, 0.5, ArcSpan{135, 135}},
                      RingCase{"LevelFull", false, 1.0, ArcSpan{135, 270}},
                      RingCase{"PanCentreShowsOnlyTheTick", true, 0.5, std::nullopt},
                      RingCase{"PanFullLeftCoversTheLeftHalf", true, 0.0, ArcSpan{135, 135}},
                      RingCase{"PanFullRightCoversTheRightHalf", true, 1.0, ArcSpan{270, 135}},
                      RingCase{"PanQuarterRunsUpToTwelve", true, 0.25, ArcSpan{202.5, 67.5}},
                      RingCase{"PanThreeQuartersRunsFromTwelve", true, 0.75, ArcSpan{270, 67.5}}),
    [](const ::testing::TestParamInfo<RingCase>& instance) { return instance.param.name; });

// ---- through the view: gestures and timing --------------------------------

class AppDialViewTest : public ::testing::Test {
protected:
  static constexpr qreal scale = 2;

  AppDialViewTest() {
    // The dial hangs below a stand-in for the mixer, which the screen
    // disables while the link is down.
    mixer = new ViewItem;
    harness.scene.addItem(mixer);
    dial = new AppDial(mixer);
    dial->setPos(40, 10);
    // Starts in the middle of the range so that a drag has room both ways.
    build(50, QStringLiteral("0.0"));
  }

  // What the channel strip does: every report rebuilds the dial with it.
  void build(int value, const QString& text) {
    // The label text stays the same across reports; only the value follows the drag.
    AppDialParams p;
    p.value = value;
    p.labelImage = QStringLiteral("assets/images/dial_level.png");
    p.minImage = QStringLiteral("assets/images/dial_level_min.png");
    p.maxImage = QStringLiteral("assets/images/dial_level_max.png");
    p.valueText = text;
    // The rebuild happens inside the dial's own callback, so setParams() replaces the parameters,
    // this callback among them, while a drag is still in progress.
    p.onChanged = [this, text](int v) {
      reports.push_back(v);
      build(v, text);
    };
    p.onDoubleTap = [this] { ++doubleTaps; };
    dial->setParams(p);
  }

  // The knob's centre, in the control's coordinates.
  QGraphicsItem* control() const { return dial->floatText()->child(); }
  static QPointF knobCentre() { return {8.25, 13}; }
  // What the label item was told to show. This can differ from dial->floatTextVisible(), as the
  // test with an empty text checks.
  bool labelShown() const { return dial->floatText()->params().visible; }
  // A mouse drag starts after this many units: two pixels at scale 2.
  static constexpr qreal slop = VerticalDragGesture::mouseSlop / scale;

  // Declared before the harness so that it is destroyed after it: dials still in the scene may
  // have a hide timer pending.
  VirtualScheduler scheduler;
  mix::test::ViewHarness harness{QSizeF(120, 60), scale};
  ViewItem* mixer = nullptr;
  AppDial* dial = nullptr;
  std::vector<int> reports;
  int doubleTaps = 0;
};

TEST_F(AppDialViewTest, DraggingUpTenUnitsPastTheSlopReportsThirteenSteps) {
  const QPointF started = knobCentre() - QPointF(0, slop);
  harness.press(control(), knobCentre());
  harness.move(control(), started);
  EXPECT_TRUE(reports.empty()) << "the slop itself counts nothing";
  harness.move(control(), started - QPointF(0, 10));
  harness.release(control(), started - QPointF(0, 10));
  // One move past the slop gives one report: 10 units × 1.3 = 13 steps, from 50 to 63.
  EXPECT_EQ(reports, std::vector<int>{63});
  // The report came back through build(), so the dial now holds the new value.
  EXPECT_EQ(dial->params().value, 63);
}

TEST_F(AppDialViewTest, DraggingInStepsAddsUpTheSame) {
  const QPointF started = knobCentre() - QPointF(0, slop);
  harness.press(control(), knobCentre());
  harness.move(control(), started);
  // Five moves of 2 units cover the same 10 units. Each is 2.6 steps, so the carried fractions
  // must add up for the total to reach 63.
  for (int i = 1; i <= 5; ++i) harness.move(control(), started - QPointF(0, 2.0 * i));
  harness.release(control(), started - QPointF(0, 10));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 63);
}

TEST_F(AppDialViewTest, MovementWithinTheSlopOrSidewaysReportsNothing) {
  harness.press(control(), knobCentre());
  harness.move(control(), knobCentre() + QPointF(0, -0.5));  // 1 px, within the slop
  // 20 units sideways are far more than the slop, but the vertical distance is still half a unit,
  // and only that counts.
  harness.move(control(), knobCentre() + QPointF(20, -0.5));
  harness.release(control(), knobCentre() + QPointF(20, -0.5));
  EXPECT_TRUE(reports.empty());
  EXPECT_DOUBLE_EQ(dial->dragRemainder(), 0.0);
}

// Only the travel past the slop turns the dial, so that the first step of a
// drag is as small as every other.
struct SlopCase {
  const char* name;
  // Each entry is measured from the press, not from the move before; negative ones lie below it.
  std::vector<int> pixelsUp;  // pointer positions above the press, one move each
  std::vector<int> reports;
  double remainder;
};

class DialSlopTest : public AppDialViewTest, public ::testing::WithParamInterface<SlopCase> {};

TEST_P(DialSlopTest, CountsOnlyTheTravelPastTheSlop) {
  const SlopCase& c = GetParam();
  build(40, QStringLiteral("-10.0"));
  harness.press(control(), knobCentre());
  QPointF at = knobCentre();
  for (int px : c.pixelsUp) {
    // Pixels become units by dividing by the scale: 10 pixels are 5 units, of which 1 is the slop.
    at = knobCentre() - QPointF(0, px / scale);
    harness.move(control(), at);
  }
  // Released where the last move ended, so that the release adds no travel.
  harness.release(control(), at);
  EXPECT_EQ(reports, c.reports);
  EXPECT_NEAR(dial->dragRemainder(), c.remainder, 1e-9);
}

// The moves {3, 4} and the single move {4} must end alike: 2 pixels past the slop are one unit,
// 1.3 steps, so 41 is reported and 0.3 kept, however the travel was split.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialSlopTest,
    ::testing::Values(
        // 8 px past the slop are 4 units: 5.2 steps.
        SlopCase{"TenPixelsUpFromFortyMakeFortyFive", {10}, {45}, 5.2 - 5},
        SlopCase{"TenPixelsDownFromFortyMakeThirtyFive", {-10}, {35}, -(5.2 - 5)},
        // 1 px past the slop: half a unit, 0.65 of a step, kept for the next move.
        SlopCase{"ThreePixelsReportNothingAndKeepHalfAUnit", {3}, {}, 0.5},
        SlopCase{"TheHalfUnitCountsTowardsTheNextStep", {3, 4}, {41}, 1.3 - 1},
        SlopCase{"ATrimOfOneStep", {4}, {41}, 1.3 - 1},
        // 18 px past: 9 units, 11.7 steps.
        SlopCase{"TwentyPixelsMakeElevenSteps", {20}, {51}, 11.7 - 11}),
    [](const ::testing::TestParamInfo<SlopCase>& instance) { return instance.param.name; });

// A finger keeps the platform's drag distance: mouse events made from touch
// say so in their source.
TEST_F(AppDialViewTest, ATouchKeepsThePlatformsDragDistance) {
  const int distance = QGuiApplication::styleHints()->startDragDistance();
  // Without this gap the test could not tell the two rules apart: a move of distance - 1 pixels
  // has to be beyond the mouse slop while still within the touch distance.
  ASSERT_GT(distance, VerticalDragGesture::mouseSlop + 1);
  auto send = [this](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    const QPointF at = harness.at(control(), local);
    // Built by hand because the source has to be given as synthesized by Qt, which marks the event
    // as coming from touch.
    QMouseEvent event(type, at, at, harness.viewport()->mapToGlobal(at), Qt::LeftButton, buttons, {},
                      Qt::MouseEventSynthesizedByQt);
    QCoreApplication::sendEvent(harness.viewport(), &event);
  };
  send(QEvent::MouseButtonPress, knobCentre(), Qt::LeftButton);
  send(QEvent::MouseMove, knobCentre() - QPointF(0, (distance - 1) / scale), Qt::LeftButton);
  EXPECT_TRUE(reports.empty()) << "still within the touch distance";
  // 4 px past it: 2 units, 2.6 steps.
  const QPointF end = knobCentre() - QPointF(0, (distance + 4) / scale);
  send(QEvent::MouseMove, end, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, end, Qt::NoButton);
  // Only the whole steps of 2.6 are reported: 50 + 2 = 52.
  EXPECT_EQ(reports, std::vector<int>{52});
}

TEST_F(AppDialViewTest, LabelShowsOnPressAndHidesOneSecondAfterRelease) {
  EXPECT_FALSE(labelShown());
  harness.press(control(), knobCentre());
  EXPECT_TRUE(labelShown());
  EXPECT_FALSE(dial->hideTimerPending());
  // Five times the hide delay, so a timer started by the press would have fired by now.
  scheduler.advanceBy(Duration(5000));
  EXPECT_TRUE(labelShown()) << "held: no timer runs";
  harness.release(control(), knobCentre());
  scheduler.advanceBy(Duration(999));
  EXPECT_TRUE(labelShown());
  // Together with the 999 before, this pins the delay to exactly 1000 ms after the release.
  scheduler.advanceBy(Duration(1));
  EXPECT_FALSE(labelShown());
  EXPECT_FALSE(dial->floatTextVisible());
}

TEST_F(AppDialViewTest, PressingAgainWithinTheSecondKeepsTheLabel) {
  harness.click(control(), knobCentre());
  scheduler.advanceBy(Duration(600));
  harness.press(control(), knobCentre());
  // 1200 ms after the first release, past the 1000 ms at which the first timer would have fired.
  scheduler.advanceBy(Duration(600));
  EXPECT_TRUE(labelShown()) << "the first timer was cancelled";
  harness.release(control(), knobCentre());
  // The new delay counts from the second release, not from the first.
  scheduler.advanceBy(Duration(999));
  EXPECT_TRUE(labelShown());
  scheduler.advanceBy(Duration(1));
  EXPECT_FALSE(labelShown());
}

TEST_F(AppDialViewTest, DoubleClickCallsBackOnceAndHidesAfterTheSecondRelease) {
  harness.doubleClick(control(), knobCentre());
  EXPECT_EQ(doubleTaps, 1);
  // Neither press moved the pointer, so no value is reported.
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(labelShown());
  scheduler.advanceBy(Duration(999));
  EXPECT_TRUE(labelShown());
  scheduler.advanceBy(Duration(1));
  EXPECT_FALSE(labelShown());
}

TEST_F(AppDialViewTest, EmptyTextNeverShowsTheLabelButTheDialStillWorks) {
  build(100, QString());
  harness.press(control(), knobCentre());
  // The dial still tracks the label as due, but the label item stays hidden because there is no
  // text to show.
  EXPECT_TRUE(dial->floatTextVisible());
  EXPECT_FALSE(labelShown());
  // 10 units down past the slop.
  harness.move(control(), knobCentre() + QPointF(0, slop + 10));
  harness.release(control(), knobCentre() + QPointF(0, slop + 10));
  // 10 units down are 13 steps, so 100 becomes 87; the slop on the way adds nothing.
  EXPECT_EQ(reports, std::vector<int>{87});
  harness.doubleClick(control(), knobCentre());
  EXPECT_EQ(doubleTaps, 1);
}

TEST_F(AppDialViewTest, TheRingTakesNoInput) {
  // (8.25, 1): on the ring's top, above the knob region.
  harness.press(control(), QPointF(8.25, 1));
  // 13 units upwards would have turned the dial had the press been accepted.
  harness.move(control(), QPointF(8.25, -12));
  harness.release(control(), QPointF(8.25, -12));
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(dial->floatTextVisible());
}

TEST_F(AppDialViewTest, StateSurvivesARebuild) {
  harness.press(control(), knobCentre());
  harness.move(control(), knobCentre() - QPointF(0, slop + 8));  // 10.4 steps: 10 reported
  // A rebuild from outside in the middle of a drag, with another value and text. The held state
  // and the carried fraction belong to the dial, not to its parameters, and must stay.
  build(77, QStringLiteral("9.2"));
  EXPECT_TRUE(dial->floatTextVisible());
  // 8 units are 10.4 steps; ten were reported, so 0.4 is left.
  EXPECT_NEAR(dial->dragRemainder(), 8 * 1.3 - 10, 1e-9);
  harness.release(control(), knobCentre() - QPointF(0, slop + 8));
}

// The screen disables the mixer when the link drops, which takes the mouse
// from the held knob; no release follows. The label must still go.
enum class LoseGrab { disableTheMixer, hideTheMixer, anotherItemGrabs };

class DialLostGrabTest : public AppDialViewTest, public ::testing::WithParamInterface<LoseGrab> {
protected:
  // Three ways in which the knob loses the mouse without a release event.
  void loseGrab() {
    switch (GetParam()) {
      case LoseGrab::disableTheMixer: mixer->setEnabled(false); break;
      case LoseGrab::hideTheMixer: mixer->setVisible(false); break;
      case LoseGrab::anotherItemGrabs: {
        auto* other = new ViewItem;
        harness.scene.addItem(other);
        // A new grab takes the mouse from the knob while the dial itself stays visible and
        // enabled.
        other->grabMouse();
        break;
      }
    }
  }
};

TEST_P(DialLostGrabTest, EndsTheDragAndTheLabelHidesAfterItsTimer) {
  harness.press(control(), knobCentre());
  harness.move(control(), knobCentre() - QPointF(0, slop + 5));
  // 5 units past the slop are 6.5 steps, so the dial went from 50 to 56.
  ASSERT_EQ(reports, std::vector<int>{56});
  ASSERT_TRUE(labelShown());
  loseGrab();
  EXPECT_TRUE(dial->hideTimerPending()) << "ended as by a release";
  scheduler.advanceBy(Duration(999));
  EXPECT_TRUE(labelShown());
  scheduler.advanceBy(Duration(1));
  EXPECT_FALSE(labelShown());
  // The label is really gone from the picture, not only from the state.
  mixer->setVisible(true);
  // The mixer is shown and enabled again before rendering; while it is hidden the label would be
  // missing from the picture anyway and the check would prove nothing.
  mixer->setEnabled(true);
  // Fades are Qt animations and do not follow the virtual scheduler, so they have to be brought to
  // their end separately.
  mix::test::views::finishAnimations(harness.scene);
  const QImage image = mix::test::views::renderScene(harness.scene, harness.scene.sceneRect(), scale, QColor(0x89, 0x89, 0x89));
  const QPointF labelCentre = dial->floatText()->mapToScene(dial->floatText()->labelRect().center());
  // The background grey at the label's centre shows that nothing is drawn there.
  EXPECT_TRUE(colorNear(pixelAt(image, labelCentre, scale), QColor(0x89, 0x89, 0x89)));
  // The pointer goes on moving and is released: nothing more happens.
  harness.move(control(), knobCentre() - QPointF(0, 20));
  harness.release(control(), knobCentre() - QPointF(0, 20));
  // Still the one report from before the loss: the drag does not resume.
  EXPECT_EQ(reports, std::vector<int>{56});
  EXPECT_FALSE(labelShown());
}

INSTANTIATE_TEST_SUITE_P(Ways, DialLostGrabTest,
                         ::testing::Values(LoseGrab::disableTheMixer, LoseGrab::hideTheMixer, LoseGrab::anotherItemGrabs),
                         [](const ::testing::TestParamInfo<LoseGrab>& instance) {
                           switch (instance.param) {
                             case LoseGrab::disableTheMixer: return "DisableTheMixer";
                             case LoseGrab::hideTheMixer: return "HideTheMixer";
                             case LoseGrab::anotherItemGrabs: return "AnotherItemGrabs";
                           }
                           return "";
                         });

TEST_F(AppDialViewTest, RemovingTheDialCancelsItsHideTimer) {
  harness.click(control(), knobCentre());
  ASSERT_TRUE(dial->hideTimerPending());
  harness.scene.removeItem(dial);
  // The timer has to go when the dial leaves the scene, not only when it is deleted.
  EXPECT_FALSE(dial->hideTimerPending());
  // Asks the scheduler as well, so a timer that the dial merely forgot would be noticed.
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  // removeItem() hands the item back to the caller, so the scene no longer deletes it.
  delete dial;
}

TEST_F(AppDialViewTest, RemovingTheDialWhileHeldLeavesNoTimer) {
  harness.press(control(), knobCentre());
  // Leaving the scene takes the mouse from the knob, and a lost grab normally starts the hide
  // timer; here none may remain.
  harness.scene.removeItem(dial);
  EXPECT_FALSE(dial->hideTimerPending());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  delete dial;
}

// ---- pictures --------------------------------------------------------------

struct DialPicture {
  int value;
  bool bipolar;
  QString text;
};

class AppDialPictureTest : public ::testing::Test {
protected:
  static constexpr qreal scale = 2;
  static constexpr qreal cell = 40;

  // A row of dials 40 units apart on the dial area's grey.
  QImage render(const std::vector<DialPicture>& dials, bool showLabels) {
    for (std::size_t i = 0; i < dials.size(); ++i) {
      auto* dial = new AppDial;
      // The first dial starts 26 units in, which leaves room for the label on its left.
      dial->setPos(26 + cell * static_cast<qreal>(i), 4);
      AppDialParams p;
      p.value = dials[i].value;
      p.bipolar = dials[i].bipolar;
      const QString kind = p.bipolar ? QStringLiteral("pan") : QStringLiteral("level");
      p.labelImage = QStringLiteral("assets/images/dial_%1.png").arg(kind);
      p.minImage = QStringLiteral("assets/images/dial_%1_min.png").arg(kind);
      p.maxImage = QStringLiteral("assets/images/dial_%1_max.png").arg(kind);
      p.valueText = dials[i].text;
      dial->setParams(p);
      // The dial must be in the scene before the press below, which reaches it through the view.
      scene.addItem(dial);
      if (showLabels) {
        // What a press does, without the pointer.
        harness.press(dial->floatText()->child(), {8.25, 13});
        // The release starts the hide timer, but this fixture does not advance the virtual time,
        // so the label is still shown when the picture is taken.
        harness.release(dial->floatText()->child(), {8.25, 13});
      }
      items.push_back(dial);
    }
    mix::test::views::finishAnimations(scene);
    // Six dials make 26 + 40 × 6 = 266 units, so the picture is 532 × 92 pixels at scale 2.
    return mix::test::views::renderScene(scene, QRectF(0, 0, 26 + cell * dials.size(), 46), scale, QColor(0x89, 0x89, 0x89));
  }

  // A point of dial i's control, in scene units.
  QPointF controlPoint(std::size_t i, QPointF p) const { return items[i]->floatText()->child()->mapToScene(p); }

  VirtualScheduler scheduler;
  mix::test::ViewHarness harness{QSizeF(300, 60), scale};
  QGraphicsScene& scene = harness.scene;
  // Holds the dials in the order given, so an index means the same dial here and in the list; the
  // scene owns them.
  std::vector<AppDial*> items;
};

TEST_F(AppDialPictureTest, LevelAndPanPositions) {
  const QImage image = render({{-5, false, "-∞"}, {50, false, "0.0"}, {140, false, ""},
                               {0, true, "L50"}, {50, true, "C"}, {100, true, "R50"}},
                              false);
  EXPECT_TRUE(mix::test::views::matchesReference(image, "app_dial_positions"));
  const QColor track(0x00, 0x00, 0x00), lit(0xDC, 0xDC, 0xDC);
  // Top of the ring (12 o'clock), left (9) and right (3), on the stroke.
  const QPointF top(8.25, 1), left(-1.75, 13), right(18.25, 13);
  // -5 draws as 0: no arc at all.
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(0, top), scale), track));
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(0, left), scale), track));
  // Level 50: lit from the start up to 12 o'clock.
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(1, left), scale), lit));
  // Half the level ends at the top, so the right side keeps the track's colour.
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(1, right), scale), track));
  // 140 draws as 100: the whole track is lit.
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(2, right), scale), lit));
  // Pan at 0: the left half; at 100: the right half.
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(3, left), scale), lit));
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(3, right), scale), track));
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(5, left), scale), track));
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(5, right), scale), lit));
  // Pan at the centre: track only, with the tick across the top of the stroke.
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(4, left), scale), track));
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(4, right), scale), track));
  // 0.75 units left of the centre line the track shows again, so the tick is narrow and no arc
  // starts beside it.
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(4, QPointF(7.5, 1)), scale), track));
  // The knob's pointer line: up at 50, towards the lower left at 0.
  const QColor pointer(0xF2, 0xF2, 0xF2);
  // The line is thin and its anti-aliased edges blend with the knob, hence the wider tolerance of
  // 40.
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(1, QPointF(8.25, 8.5)), scale), pointer, 40));
  // 3.2 units left and 3.2 down are about 4.5 from the centre, the same distance as the point at
  // the top (13 - 8.5).
  EXPECT_TRUE(colorNear(pixelAt(image, controlPoint(3, QPointF(8.25 - 3.2, 13 + 3.2)), scale), pointer, 40));
  // The counter-check: with the knob turned to the lower left, the pointer must no longer be at
  // the top.
  EXPECT_FALSE(colorNear(pixelAt(image, controlPoint(3, QPointF(8.25, 8.5)), scale), pointer, 40));
}

TEST_F(AppDialPictureTest, FloatingLabels) {
  const QImage image = render({{-5, false, "-∞"}, {50, false, "0.0"}, {100, false, "20.0"},
                               {0, true, "L50"}, {50, true, "C"}, {100, true, "R50"}},
                              true);
  EXPECT_TRUE(mix::test::views::matchesReference(image, "app_dial_labels"));
  // The label's right edge is one unit left of the dial's column, centred
  // vertically on the control; it is black with white text.
  EXPECT_TRUE(colorNear(pixelAt(image, items[1]->mapToScene(QPointF(-1.5, 19.5)), scale), QColor(0x00, 0x00, 0x00)));
  // The label ends at x = -1, so -1.5 is inside it and -0.5 falls in the gap, where the background
  // shows.
  EXPECT_TRUE(colorNear(pixelAt(image, items[1]->mapToScene(QPointF(-0.5, 19.5)), scale), QColor(0x89, 0x89, 0x89)));
}

}  // namespace
}  // namespace mix
