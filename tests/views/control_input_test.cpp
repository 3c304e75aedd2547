// The wheel, the keys, focus and tooltips on the mixer's controls, through a
// real view: every event travels viewport, view, scene, item.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include <string>
#include <vector>

#include "app_core/views/shared/app_dial.h"
#include "app_core/views/shared/app_image_button.h"
#include "app_core/views/shared/app_image_toggle_button.h"
#include "app_core/views/shared/app_vert_slider.h"
#include "app_core/views/shared/float_text.h"
#include "app_core/views/shared/focus_ring.h"
#include "app_core/views/shared/tap_surface.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/screen/view_harness.h"
#include "views/view_pictures.h"

namespace mix {
namespace {

using ::mix::test::views::colorNear;
using ::mix::test::views::pixelAt;

// The helpers below switch over this without a default, so a new control needs a case in each of
// them; otherwise item and ring return null for it.
enum class Which { dial, slider, loopback, mode };

const char* nameOf(Which w) {
  switch (w) {
    case Which::dial: return "dial";
    case Which::slider: return "slider";
    case Which::loopback: return "loopback";
    case Which::mode: return "mode";
  }
  return "";
}

// One of each control, each rebuilt from what it reports as its caller
// would, under a stand-in for the mixer. Every report goes into one log:
// "dial 51", "dial reset", "loopback tap", "mode tap".
class ControlInputTest : public ::testing::Test {
protected:
  // View pixels per scene unit. The focus ring picture uses the same factor to turn scene
  // positions into pixels.
  static constexpr qreal scale = 2;

  ControlInputTest() {
    // The scene takes ownership of the mixer, and the mixer owns the four controls as its
    // children, so the fixture keeps plain pointers and deletes none of them.
    mixer = new ViewItem;
    harness.scene.addItem(mixer);
    dial = new AppDial(mixer);
    dial->setPos(10, 10);
    slider = new AppVertSlider(mixer);
    slider->setGeometry(QRectF(60, 6, AppVertSlider::width, 37));
    loopback = new AppImageButton(mixer);
    loopback->setGeometry(QRectF(80, 16, 50, 16));
    mode = new AppImageToggleButton(mixer);
    mode->setGeometry(QRectF(140, 8, 50, 32));
    buildDial(50);
    buildSlider(10);
    buildLoopback(false);
    buildMode(0);
    // An item in an inactive window does not report focus, and the key tests depend on focus. The
    // check is an EXPECT because a fatal assertion cannot be used in a constructor.
    harness.view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&harness.view));
  }

  // The callback rebuilds the dial with the number it reported, so the next step starts there: two
  // notches down from 50 log 49 and then 48. Without the rebuild the dial would keep being given
  // 50 as its value.
  void buildDial(int v) {
    AppDialParams p;
    p.value = v;
    p.labelImage = QStringLiteral("assets/images/dial_level.png");
    p.minImage = QStringLiteral("assets/images/dial_level_min.png");
    p.maxImage = QStringLiteral("assets/images/dial_level_max.png");
    p.valueText = QString::number(v);
    p.name = QStringLiteral("Streaming level 1");
    p.onChanged = [this](int n) {
      // Logged first and rebuilt last, because the rebuild gives the dial a new onChanged while
      // this one is still running; nothing after it may rely on the captures.
      log.push_back("dial " + std::to_string(n));
      buildDial(n);
    };
    // Only logs and leaves the value alone. The Delete and 0 keys are expected to arrive here as
    // well.
    p.onDoubleTap = [this] { log.push_back("dial reset"); };
    dial->setParams(std::move(p));
  }
  void buildSlider(int v) {
    AppVertSliderParams p;
    p.value = v;
    p.max = 20;
    // Each step stands for 3 in the text, so 7 reads 21. Only the text is clamped: a value of 25
    // reads 60, but the slider itself is still given 25, which lets a test start it above its
    // maximum.
    p.valueText = QString::number(3 * std::clamp(v, 0, 20));
    p.name = QStringLiteral("Magnification 1");
    p.unit = QStringLiteral("dB");
    p.onChanged = [this](int n) {
      log.push_back("slider " + std::to_string(n));
      buildSlider(n);
    };
    slider->setParams(std::move(p));
  }
  // A tap is logged but does not flip the state, so the button keeps the state it was built with
  // until a test builds it again.
  void buildLoopback(bool on) {
    loopback->setParams({QStringLiteral("assets/images/loopback.png"), on,
                         [this] { log.push_back("loopback tap"); }, QStringLiteral("Loopback")});
  }
  // onTap carries no index, so the log shows that a tap happened but not which item was meant. The
  // selection stays as built until the next call.
  void buildMode(int selected) {
    AppImageToggleButtonParams p;
    p.items = {{QStringLiteral("assets/images/music_off.png"), QStringLiteral("assets/images/music_on.png"), {}, {},
                QStringLiteral("Music")},
               {QStringLiteral("assets/images/streaming_off.png"), QStringLiteral("assets/images/streaming_on.png"),
                {}, {}, QStringLiteral("Streaming")}};
    p.selectedIndex = selected;
    p.onTap = [this] { log.push_back("mode tap"); };
    p.name = QStringLiteral("Mode");
    mode->setParams(std::move(p));
  }

  QGraphicsObject* item(Which w) const {
    switch (w) {
      case Which::dial: return dial;
      case Which::slider: return slider;
      case Which::loopback: return loopback;
      case Which::mode: return mode;
    }
    return nullptr;
  }
  // A cast across to a second base class, which gives null if the control does not implement the
  // interface.
  AdjustableControl* control(Which w) const { return dynamic_cast<AdjustableControl*>(item(w)); }
  FocusRing* ring(Which w) const {
    switch (w) {
      case Which::dial: return dial->focusRing();
      case Which::slider: return slider->focusRing();
      case Which::loopback: return loopback->focusRing();
      case Which::mode: return mode->focusRing();
    }
    return nullptr;
  }
  // Somewhere inside the control, away from its edges.
  QPointF middle(Which w) const { return item(w)->boundingRect().center(); }

  // A wheel event as the platform delivers it, over a point of an item.
  void wheel(QGraphicsItem* target, QPointF local, QPoint angle, QPoint pixels = {},
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool inverted = false) {
    // The point is given in the item's own coordinates and turned into a viewport position, so the
    // view has to find the item under it by itself. sendEvent returns after the event is handled,
    // so the log is complete when this helper returns.
    const QPoint at = harness.at(target, local);
    QWheelEvent e(at, harness.viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, inverted);
    QApplication::sendEvent(harness.viewport(), &e);
  }
  // Sent to the view and not to an item, so the key reaches whichever item has focus; a test must
  // set the focus first.
  void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&harness.view, Qt::Key(k), modifiers); }

  // What Qt's tooltip shows after the pointer rested over a point.
  QString toolTipAt(QGraphicsItem* target, QPointF local) {
    QToolTip::hideText();
    const QPoint at = harness.at(target, local);
    // This is the event Qt sends once the pointer has rested. Sending it directly spares the test
    // the waiting time.
    QHelpEvent e(QEvent::ToolTip, at, harness.viewport()->mapToGlobal(at));
    QApplication::sendEvent(harness.viewport(), &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  bool labelShown(Which w) const {
    // Meant for the dial and the slider only, since any other value reads the slider's label. It
    // reads the visibility that was asked for and not the opacity, so a running fade does not
    // matter.
    return w == Which::dial ? dial->floatText()->params().visible : slider->floatText()->params().visible;
  }

  // Declared before the harness so that it exists before the controls are built and is destroyed
  // after them. The label's hide delay runs on this clock, which moves only when a test advances
  // it.
  VirtualScheduler scheduler;
  mix::test::ViewHarness harness{QSizeF(200, 50), scale};
  ViewItem* mixer = nullptr;
  AppDial* dial = nullptr;
  AppVertSlider* slider = nullptr;
  AppImageButton* loopback = nullptr;
  AppImageToggleButton* mode = nullptr;
  // All callbacks append here in the order they run, so comparing the whole vector checks the
  // order and the absence of extra reports as well as the values.
  std::vector<std::string> log;
};

// ---- wheel ----------------------------------------------------------------

struct WheelEvent {
  // In Qt's unit of an eighth of a degree, so 120 is one notch of an ordinary wheel.
  QPoint angle;
  // Left null for a plain wheel. When set, as from a touchpad, the steps are expected to follow
  // from this and not from the angle.
  QPoint pixels;
};

// The events are sent in order to one control starting at start, and log is everything it must
// report. The name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
struct WheelCase {
  const char* name;
  Which which;
  int start;
  std::vector<WheelEvent> events;
  Qt::KeyboardModifiers modifiers;
  bool inverted;
  std::vector<std::string> log;
};

class WheelTest : public ControlInputTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, StepsByNotchesThroughOnChanged) {
  const WheelCase& c = GetParam();
  // Anything that is not the dial builds the slider, so a case may name only these two.
  if (c.which == Which::dial) buildDial(c.start);
  else buildSlider(c.start);
  // The events go to the same control one after another, so a part of a notch left by one event
  // counts towards the next.
  for (const WheelEvent& e : c.events) wheel(item(c.which), middle(c.which), e.angle, e.pixels, c.modifiers, c.inverted);
  EXPECT_EQ(log, c.log);
}

// Qt gives a horizontal turn to the left a positive angle, hence the signs of left and right. The
// cases expect right to increase the value, although its angle is negative.
const QPoint up(0, 120), down(0, -120), left(120, 0), right(-120, 0);

// Angles add up to notches of 120: twelve events of 15 make 180, one step with 60 left over, while
// 90, -90 and 90 end at 90 and report nothing. Pixels make a notch per 20: 12 and 12 give 24, one
// step with 4 left, and 16 more complete the second. A start beyond the range is brought to its
// end first, so 127 and one notch down report 99. At the end of the range each notch still reports
// the clamped value.
INSTANTIATE_TEST_SUITE_P(
    Cases, WheelTest,
    ::testing::Values(
        WheelCase{"DialNotchUp", Which::dial, 50, {{up, {}}}, {}, false, {"dial 51"}},
        WheelCase{"DialNotchDown", Which::dial, 50, {{down, {}}, {down, {}}}, {}, false, {"dial 49", "dial 48"}},
        WheelCase{"DialRightIncreasesLeftDecreases", Which::dial, 50, {{right, {}}, {left, {}}, {left, {}}}, {}, false,
                  {"dial 51", "dial 50", "dial 49"}},
        WheelCase{"DialShiftIsFiveSteps", Which::dial, 50, {{up, {}}, {down, {}}}, Qt::ShiftModifier, false,
                  {"dial 55", "dial 50"}},
        WheelCase{"DialClampsAtTheTopAndStillReports", Which::dial, 98, {{up, {}}, {up, {}}, {up, {}}},
                  Qt::ShiftModifier, false, {"dial 100", "dial 100", "dial 100"}},
        WheelCase{"DialBeyondItsRangeStepsFromTheEnd", Which::dial, 127, {{down, {}}}, {}, false, {"dial 99"}},
        // A high-resolution wheel: eighths of a notch add up to one step.
        WheelCase{"DialEighthsAddUpToOneNotch", Which::dial, 50,
                  std::vector<WheelEvent>(12, WheelEvent{QPoint(0, 15), {}}), {}, false, {"dial 51"}},
        WheelCase{"DialFractionsBackAndForthCancel", Which::dial, 50,
                  {{QPoint(0, 90), {}}, {QPoint(0, -90), {}}, {QPoint(0, 90), {}}}, {}, false, {}},
        // A touchpad: pixels count, the angle made up from them does not.
        WheelCase{"DialTouchpadPixelsMakeNotches", Which::dial, 50,
                  {{QPoint(0, 120), QPoint(0, 12)}, {QPoint(0, 120), QPoint(0, 12)}, {QPoint(0, 160), QPoint(0, 16)}},
                  {}, false, {"dial 51", "dial 52"}},
        WheelCase{"DialNaturalScrollingFollowsTheFingers", Which::dial, 50, {{QPoint(0, -120), QPoint(0, -20)}}, {},
                  true, {"dial 51"}},
        WheelCase{"SliderNotchUp", Which::slider, 10, {{up, {}}}, {}, false, {"slider 11"}},
        WheelCase{"SliderShiftDown", Which::slider, 10, {{down, {}}}, Qt::ShiftModifier, false, {"slider 5"}},
        WheelCase{"SliderClampsAtBothEnds", Which::slider, 19, {{up, {}}, {up, {}}}, {}, false,
                  {"slider 20", "slider 20"}},
        WheelCase{"SliderAboveItsMaxStepsFromTheTop", Which::slider, 25, {{down, {}}}, {}, false, {"slider 19"}},
        WheelCase{"SliderTouchpadPixels", Which::slider, 10, {{QPoint(0, -400), QPoint(0, -45)}}, {}, false,
                  {"slider 8"}}),
    [](const ::testing::TestParamInfo<WheelCase>& instance) { return instance.param.name; });

TEST_F(ControlInputTest, WheelShowsTheLabelAtTheNotchAndHidesItASecondAfterTheLast) {
  for (Which w : {Which::dial, Which::slider}) {
    SCOPED_TRACE(nameOf(w));
    // Two halves of 60 make one notch, so the label must appear with the second event and not with
    // the first.
    wheel(item(w), middle(w), QPoint(0, 60));
    EXPECT_FALSE(labelShown(w)) << "half a notch shows nothing";
    wheel(item(w), middle(w), QPoint(0, 60));
    EXPECT_TRUE(labelShown(w));
    // The second notch comes 700 into the first one's second. The label still shows 1699 after the
    // first notch and goes exactly 1000 after the second, so each notch must restart the delay and
    // not leave the old one running.
    scheduler.advanceBy(Duration(700));
    wheel(item(w), middle(w), up);
    scheduler.advanceBy(Duration(999));
    EXPECT_TRUE(labelShown(w));
    scheduler.advanceBy(Duration(1));
    EXPECT_FALSE(labelShown(w));
  }
}

TEST_F(ControlInputTest, WheelElsewhereOrOverADisabledMixerChangesNothing) {
  // The two buttons are still enabled here, so this checks that a button has no answer to the
  // wheel at all.
  wheel(loopback, middle(Which::loopback), up);
  wheel(mode, middle(Which::mode), up);
  // Disabling a graphics item disables its children too, so this one call covers the dial and the
  // slider.
  mixer->setEnabled(false);
  wheel(dial, middle(Which::dial), up);
  wheel(slider, middle(Which::slider), up);
  EXPECT_TRUE(log.empty());
}

// ---- keys -----------------------------------------------------------------

struct KeyCase {
  const char* name;
  Which which;
  // Read according to the control: the value of the dial or slider, the index of the selected
  // mode, or for loopback off at 0 and on otherwise.
  int start;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Empty where the control must leave the key unanswered.
  std::vector<std::string> log;
};

class KeyTest : public ControlInputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, AnswersTheKeyOfItsKind) {
  const KeyCase& c = GetParam();
  switch (c.which) {
    case Which::dial: buildDial(c.start); break;
    case Which::slider: buildSlider(c.start); break;
    case Which::loopback: buildLoopback(c.start != 0); break;
    case Which::mode: buildMode(c.start); break;
  }
  // Keys go to the focused item, and rebuilding alone does not give the control focus.
  item(c.which)->setFocus(Qt::TabFocusReason);
  // Fatal because the cases that expect an empty log would otherwise pass just because the key
  // never arrived.
  ASSERT_TRUE(item(c.which)->hasFocus());
  key(c.key, c.modifiers);
  EXPECT_EQ(log, c.log);
}

// A page is 10 steps: the dial goes from 50 to 60, and from 95 it stops at 100, not 105. Plus with
// Shift is still one step, as many keyboards need Shift to type it, unlike the wheel, where Shift
// means five. The mode has two items with index 0 on top, so Up at 0 and Down at 1 have nowhere to
// go and must not tap, while Space taps from either.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTest,
    ::testing::Values(
        KeyCase{"DialUp", Which::dial, 50, Qt::Key_Up, {}, {"dial 51"}},
        KeyCase{"DialRight", Which::dial, 50, Qt::Key_Right, {}, {"dial 51"}},
        KeyCase{"DialPlus", Which::dial, 50, Qt::Key_Plus, Qt::ShiftModifier, {"dial 51"}},
        KeyCase{"DialKeypadPlus", Which::dial, 50, Qt::Key_Plus, Qt::KeypadModifier, {"dial 51"}},
        KeyCase{"DialDown", Which::dial, 50, Qt::Key_Down, {}, {"dial 49"}},
        KeyCase{"DialLeft", Which::dial, 50, Qt::Key_Left, {}, {"dial 49"}},
        KeyCase{"DialMinus", Which::dial, 50, Qt::Key_Minus, {}, {"dial 49"}},
        KeyCase{"DialPageUp", Which::dial, 50, Qt::Key_PageUp, {}, {"dial 60"}},
        KeyCase{"DialPageUpClamps", Which::dial, 95, Qt::Key_PageUp, {}, {"dial 100"}},
        KeyCase{"DialPageDown", Which::dial, 50, Qt::Key_PageDown, {}, {"dial 40"}},
        KeyCase{"DialHome", Which::dial, 50, Qt::Key_Home, {}, {"dial 0"}},
        KeyCase{"DialEnd", Which::dial, 50, Qt::Key_End, {}, {"dial 100"}},
        KeyCase{"DialDeleteResets", Which::dial, 80, Qt::Key_Delete, {}, {"dial reset"}},
        KeyCase{"DialZeroResets", Which::dial, 80, Qt::Key_0, {}, {"dial reset"}},
        KeyCase{"DialLeavesCtrlToTheDesktop", Which::dial, 50, Qt::Key_Up, Qt::ControlModifier, {}},
        KeyCase{"DialIgnoresSpace", Which::dial, 50, Qt::Key_Space, {}, {}},
        KeyCase{"SliderUp", Which::slider, 10, Qt::Key_Up, {}, {"slider 11"}},
        KeyCase{"SliderDown", Which::slider, 10, Qt::Key_Down, {}, {"slider 9"}},
        KeyCase{"SliderPageUpClamps", Which::slider, 15, Qt::Key_PageUp, {}, {"slider 20"}},
        KeyCase{"SliderPageDown", Which::slider, 15, Qt::Key_PageDown, {}, {"slider 5"}},
        KeyCase{"SliderHome", Which::slider, 15, Qt::Key_Home, {}, {"slider 0"}},
        KeyCase{"SliderEnd", Which::slider, 15, Qt::Key_End, {}, {"slider 20"}},
        KeyCase{"SliderHasNoReset", Which::slider, 15, Qt::Key_Delete, {}, {}},
        KeyCase{"LoopbackSpace", Which::loopback, 0, Qt::Key_Space, {}, {"loopback tap"}},
        KeyCase{"LoopbackEnterWhileOn", Which::loopback, 1, Qt::Key_Return, {}, {"loopback tap"}},
        KeyCase{"LoopbackKeypadEnter", Which::loopback, 0, Qt::Key_Enter, Qt::KeypadModifier, {"loopback tap"}},
        KeyCase{"LoopbackIgnoresArrows", Which::loopback, 0, Qt::Key_Up, {}, {}},
        KeyCase{"ModeDownFromTheTop", Which::mode, 0, Qt::Key_Down, {}, {"mode tap"}},
        KeyCase{"ModeUpAtTheTopStays", Which::mode, 0, Qt::Key_Up, {}, {}},
        KeyCase{"ModeUpFromTheBottom", Which::mode, 1, Qt::Key_Up, {}, {"mode tap"}},
        KeyCase{"ModeDownAtTheBottomStays", Which::mode, 1, Qt::Key_Down, {}, {}},
        KeyCase{"ModeSpaceTakesTheOther", Which::mode, 1, Qt::Key_Space, {}, {"mode tap"}},
        KeyCase{"ModeIgnoresLeftAndRight", Which::mode, 0, Qt::Key_Right, {}, {}}),
    [](const ::testing::TestParamInfo<KeyCase>& instance) { return instance.param.name; });

TEST_F(ControlInputTest, KeysShowTheLabelAsAClickDoes) {
  dial->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Up);
  EXPECT_TRUE(labelShown(Which::dial));
  scheduler.advanceBy(Duration(1000));
  EXPECT_FALSE(labelShown(Which::dial));
  // The reset callback here only logs and the value stays the same, so the label must appear
  // because of the key and not because of a changed value.
  key(Qt::Key_Delete);
  EXPECT_TRUE(labelShown(Which::dial));
  scheduler.advanceBy(Duration(1000));
  EXPECT_FALSE(labelShown(Which::dial));
}

TEST_F(ControlInputTest, ADisabledMixerTakesNoFocusAndNoValue) {
  for (Which w : {Which::dial, Which::slider, Which::loopback, Which::mode}) {
    SCOPED_TRACE(nameOf(w));
    // Focus is given while the control is still enabled, so that disabling the mixer has a focus
    // to take away.
    item(w)->setFocus(Qt::TabFocusReason);
    mixer->setEnabled(false);
    EXPECT_FALSE(item(w)->hasFocus());
    key(Qt::Key_Up);
    key(Qt::Key_Space);
    // This call needs no focus, so the control itself has to refuse it while disabled. 1 differs
    // from the current value of all four (50, 10, off and index 0), so an empty log cannot come
    // from there being nothing to change.
    control(w)->setControlValue(1);
    // The next control in the loop must be able to take focus again.
    mixer->setEnabled(true);
  }
  EXPECT_TRUE(log.empty());
}

// ---- the interface for assistive technologies ---------------------------

TEST_F(ControlInputTest, EachControlDescribesItselfAndSetsThroughItsCallback) {
  // Out of range on purpose: the text repeats the caller's 127 while the reported value must be
  // held at the maximum of 100.
  buildDial(127);
  buildSlider(7);
  buildLoopback(true);
  buildMode(1);
  struct Case {
    Which which;
    AdjustableControl::Kind kind;
    const char* name;
    const char* valueText;
    int value, min, max;
    // The value to ask for, which may lie outside the range, as 150 and -3 do; log then holds the
    // single report expected, already clamped for the dial and the slider.
    int set;
    std::vector<std::string> log;
  };
  for (const Case& c : {
           Case{Which::dial, AdjustableControl::Kind::dial, "Streaming level 1", "127", 100, 0, 100, 150, {"dial 100"}},
           Case{Which::slider, AdjustableControl::Kind::slider, "Magnification 1", "21 dB", 7, 0, 20, -3, {"slider 0"}},
           Case{Which::loopback, AdjustableControl::Kind::toggle, "Loopback", "on", 1, 0, 1, 0, {"loopback tap"}},
           Case{Which::mode, AdjustableControl::Kind::selector, "Mode", "Streaming", 1, 0, 1, 0, {"mode tap"}},
       }) {
    SCOPED_TRACE(nameOf(c.which));
    AdjustableControl* a = control(c.which);
    // Fatal, since the lines below use the pointer.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->controlKind(), c.kind);
    EXPECT_EQ(a->controlName(), QString::fromUtf8(c.name));
    EXPECT_EQ(a->controlValueText(), QString::fromUtf8(c.valueText));
    EXPECT_EQ(a->controlValue(), c.value);
    EXPECT_EQ(a->controlMinimum(), c.min);
    EXPECT_EQ(a->controlMaximum(), c.max);
    // The log is shared by all four cases, so the reports of the one before must go first.
    log.clear();
    a->setControlValue(c.set);
    EXPECT_EQ(log, c.log);
  }
  // A switch or a selector already where it is asked to be is left alone.
  log.clear();
  // Loopback is still on although the loop tapped it, because its tap only logs and does not
  // rebuild. The same holds for the mode, still at index 1.
  control(Which::loopback)->setControlValue(1);
  // 5 lies past the last index, 1, which is already selected, so the request must not end in a
  // tap.
  control(Which::mode)->setControlValue(5);
  EXPECT_TRUE(log.empty());
}

// ---- tooltips -------------------------------------------------------------

TEST_F(ControlInputTest, TooltipsSayWhatAndHowMuchInTheLabelsWords) {
  buildDial(80);
  buildSlider(4);
  // The pointer is over the child inside the dial's floating label, so the dial's text has to be
  // found from there too; the next check points at the dial itself.
  EXPECT_EQ(toolTipAt(dial->floatText()->child(), QPointF(8.25, 13)), QStringLiteral("Streaming level 1: 80"));
  EXPECT_EQ(toolTipAt(dial, QPointF(3, 34)), QStringLiteral("Streaming level 1: 80")) << "over the end caption";
  // The slider was built at 4, which its caller words as 12, and the unit is added as in the
  // accessible text.
  EXPECT_EQ(toolTipAt(slider, QPointF(4, 20)), QStringLiteral("Magnification 1: 12 dB"));
  EXPECT_EQ(toolTipAt(loopback, QPointF(25, 8)), QStringLiteral("Loopback: off"));
  EXPECT_EQ(toolTipAt(mode->segment(0), QPointF(25, 8)), QStringLiteral("Mode: Music"));
  // They follow the rebuilds.
  buildLoopback(true);
  buildMode(1);
  buildDial(81);
  // Asked again at the same points, so a text kept from before the rebuild would show up here.
  EXPECT_EQ(toolTipAt(loopback, QPointF(25, 8)), QStringLiteral("Loopback: on"));
  EXPECT_EQ(toolTipAt(mode->segment(1), QPointF(25, 8)), QStringLiteral("Mode: Streaming"));
  EXPECT_EQ(toolTipAt(dial->floatText()->child(), QPointF(8.25, 13)), QStringLiteral("Streaming level 1: 81"));
}

// ---- focus ring -----------------------------------------------------------

TEST_F(ControlInputTest, TheRingShowsOnlyForFocusFromTheKeyboard) {
  for (Which w : {Which::dial, Which::slider, Which::loopback, Which::mode}) {
    SCOPED_TRACE(nameOf(w));
    QGraphicsObject* it = item(w);
    it->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ring(w)->isVisible());
    // Focus is cleared between the steps because setting it on an item that already has it does
    // nothing, and the new reason would never reach the control.
    it->clearFocus();
    EXPECT_FALSE(ring(w)->isVisible());
    // Given back (the window came back, the link returned): as it was.
    it->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(ring(w)->isVisible());
    it->clearFocus();
    it->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ring(w)->isVisible());
    it->clearFocus();
    // The counterpart of the step with OtherFocusReason: the focus before this one came from the
    // mouse, so what is given back has no ring. The order of the steps matters, since these two
    // reasons are judged by the one before.
    it->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(ring(w)->isVisible());
    it->clearFocus();
    // Going back with the keyboard shows the ring again, even though the control was last focused
    // without one.
    it->setFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(ring(w)->isVisible());
    it->clearFocus();
  }
}

TEST_F(ControlInputTest, AClickFocusesWithoutARing) {
  // The click lands on an item inside the dial, yet the dial itself must end up with the focus.
  harness.click(dial->floatText()->child(), QPointF(8.25, 13));
  EXPECT_TRUE(dial->hasFocus());
  EXPECT_FALSE(dial->focusRing()->isVisible());
  // The same for a segment of the mode button: the focus belongs to the whole control and not to
  // the segment.
  harness.click(mode->segment(1), QPointF(25, 8));
  EXPECT_TRUE(mode->hasFocus());
  EXPECT_FALSE(mode->focusRing()->isVisible());
  key(Qt::Key_Up);
  EXPECT_EQ(log, (std::vector<std::string>{"mode tap"})) << "keys work without the ring too";
}

// Every control with its ring, side by side, over the strips' slate.
TEST_F(ControlInputTest, FocusRingPicture) {
  const QColor slate(0x3C, 0x46, 0x56);
  const QRectF area(0, 0, 200, 50);
  QImage picture(QSize(200 * scale, 50 * scale), QImage::Format_ARGB32);
  picture.fill(Qt::black);
  {
    // The inner block ends the painter before the picture is compared and read below.
    QPainter p(&picture);
    for (Which w : {Which::dial, Which::slider, Which::loopback, Which::mode}) {
      // Only one item in a scene has focus, so no single rendering can show all four rings. The
      // scene is drawn once for each control, and only that control's part is copied into the
      // picture.
      item(w)->setFocus(Qt::TabFocusReason);
      // Widened by 4 because the ring lies outside the control's own bounds, then cut to the
      // scene's area so that the copy does not reach past the rendered image.
      const QRectF part = item(w)->mapRectToScene(item(w)->boundingRect()).adjusted(-4, -4, 4, 4).intersected(area);
      const QImage whole = mix::test::views::renderScene(harness.scene, area, scale, slate);
      // From scene units to pixels: bounds of 50 by 16 at (80, 16) grow to 58 by 24 at (76, 12),
      // which is 116 by 48 pixels at (152, 24). The part is copied to the same place it was taken
      // from, so scene positions stay valid in the picture.
      const QRect pixels(part.topLeft().toPoint() * scale, part.size().toSize() * scale);
      p.drawImage(pixels.topLeft(), whole.copy(pixels));
    }
  }
  // Compares the whole picture with the stored one. The single points below state the layout in
  // numbers and do not depend on that stored picture.
  EXPECT_TRUE(mix::test::views::matchesReference(picture, "focus_rings"));
  const QColor amber = FocusRing::color;
  // The dial's box, round the captions as well as the knob (the dial at
  // (10, 10), 30 wide): its sides, its top, and inside it the background.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(9, 30), scale), amber));
  // The dial's right side is at 10 + 30 = 40, and the ring is checked 1 beyond it, as on the left
  // at 9.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(41, 30), scale), amber));
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(25, 9.5), scale), amber));
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(10.5, 20), scale), slate));
  // The slider's pill, 2 out from its sides, and its rounded top.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(58, 25), scale), amber));
  // The slider starts at 60 and is 8 wide, so its right side is at 68 and the ring 2 further out.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(70, 25), scale), amber));
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(64, 4), scale), amber));
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(58.2, 4.2), scale), slate)) << "the corner is rounded";
  // The buttons' boxes, 2 out from their edges, and the inside untouched.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(105, 14), scale), amber));
  // The loopback button spans 16 to 32 in height, which puts the ring at 14 and 34.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(105, 34), scale), amber));
  // One unit below the button's top edge, where the colour must still be that of a button that is
  // off.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(105, 17), scale), TapSurface::offColor));
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(138, 24), scale), amber));
  // The mode button spans 140 to 190, so its ring is at 138 and 192.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(192, 24), scale), amber));
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(165, 6), scale), amber));
  // Inside the upper segment, index 0, which the fixture built as the selected one, hence the
  // colour for on.
  EXPECT_TRUE(colorNear(pixelAt(picture, QPointF(165, 12), scale), TapSurface::onColor));
}

}  // namespace
}  // namespace mix
