// The keyboard, the wheel and tooltips on the whole screen, on the real
// services: what Tab visits, what keys and wheel turns send to the
// interface in each mode, what the tooltips say, and that nothing of it
// works while the mixer is dimmed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/channel/dial_area.h"
#include "app_core/views/main/channel/magnification_slider.h"
#include "app_core/views/main/channel/visualizer_container.h"
#include "app_core/views/main/channel/wave_form_area.h"
#include "app_core/views/main/master/master.h"
#include "app_core/views/shared/app_dial.h"
#include "app_core/views/shared/app_image_button.h"
#include "app_core/views/shared/app_image_toggle_button.h"
#include "app_core/views/shared/app_vert_slider.h"
#include "app_core/views/shared/focus_ring.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::channelSettingMessage;
using test::commonSettingMessage;

// Setting codes, which sit in byte 5 of a setting message.
constexpr int musicStreamingSw = 0x00, directMonitorLevel = 0x01, directMonitorPan = 0x02, streamingLevel = 0x03,
              streamingPan = 0x04, loopbackSw = 0x05, headphoneBSelect = 0x06, magnification = 0x09;

// Drives the view with real Qt key, wheel and help events, and reads back the messages sent to the
// device. Unlike a SetUp, open() is called by each test, so a test can choose the device model or
// open a second one.
class KeyboardAndWheel : public test::ScreenTest {
protected:
  // An ASSERT in here returns from open() only and not from the calling test, which then goes on
  // with the failure recorded.
  void open(Target target = Target::p614) {
    attachDevice(target);
    show(target);
    view->activateWindow();
    // Items in a graphics scene take keyboard focus only while their window is active, so the keys
    // would go nowhere without this wait. It runs on real time, not on the scheduler's clock.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setFocus(Qt::ActiveWindowFocusReason);
    takeSent();
  }

  Channel& strip(int i) { return *mixer().channels().at(static_cast<std::size_t>(i)); }
  Master& master() { return *mixer().master(); }
  AppVertSlider* slider(int i) { return strip(i).waveFormArea()->magnificationSlider()->slider(); }
  AppDial* level(int i) { return strip(i).dialArea()->levelDial(); }
  AppDial* pan(int i) { return strip(i).dialArea()->panDial(); }

  // The key goes to the view and not to a control, so the scene's current focus decides who
  // receives it, just as for a user.
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(view.get(), Qt::Key(k), m);
    settle();
  }
  void tab(int times) {
    for (int i = 0; i < times; ++i) key(Qt::Key_Tab);
  }
  // The event is sent to the viewport at the item's position, so the item under the pointer
  // receives it regardless of focus. Qt counts the angle in eighths of a degree; 120 is one notch
  // of a usual wheel, positive away from the user.
  void wheel(const QGraphicsItem* item, QPointF local, QPoint angle, Qt::KeyboardModifiers m = Qt::NoModifier) {
    const QPoint p = at(item, local);
    QWheelEvent e(p, view->viewport()->mapToGlobal(p), QPoint(), angle, Qt::NoButton, m, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
    settle();
  }
  // Asks for a tooltip as a resting pointer would, and returns an empty string when none is
  // visible.
  QString toolTipAt(const QGraphicsItem* item, QPointF local) {
    QToolTip::hideText();
    const QPoint p = at(item, local);
    QHelpEvent e(QEvent::ToolTip, p, view->viewport()->mapToGlobal(p));
    QApplication::sendEvent(view->viewport(), &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }
  QGraphicsItem* focused() { return view->scene()->focusItem(); }

  // Empties the record of sent messages and returns only the setting changes, leaving out code
  // 0x0B. The size is tested before byte 5 is read.
  std::vector<std::vector<int>> settingChanges() {
    std::vector<std::vector<int>> out;
    for (const auto& m : takeSent())
      if (m.size() > 5 && m[4] == 0x31 && m[5] != 0x0B) out.push_back(m);
    return out;
  }
};

// ---- Tab order --------------------------------------------------------------

TEST_F(KeyboardAndWheel, TabGoesStripByStripThenAlongTheMasterRowAndRoundAgain) {
  for (Target target : {Target::p614, Target::p615}) {
    SCOPED_TRACE(target == Target::p615 ? "KR-9" : "KR-7");
    // On the second pass the first model's view still exists. It is dropped and the device
    // unplugged before the other model is attached, so the two never overlap.
    if (view) {
      view.reset();
      fake.unplug();
      settle();
    }
    open(target);
    std::vector<QGraphicsItem*> expected;
    // The expected order is built from the mixer's own strips, with the magnification slider
    // first, then level, then pan.
    for (std::size_t i = 0; i < mixer().channels().size(); ++i)
      for (QGraphicsItem* c : std::initializer_list<QGraphicsItem*>{slider(int(i)), level(int(i)), pan(int(i))})
        expected.push_back(c);
    expected.push_back(master().loopbackButton());
    if (target == Target::p615) expected.push_back(master().headphoneBSelect());
    expected.push_back(master().selector());
    // Three stops per strip plus the master row: 2 × 3 + 2 = 8 on one model, and 4 × 3 + 3 = 15 on
    // the other, which has the headphone selector as well.
    ASSERT_EQ(expected.size(), target == Target::p615 ? 15u : 8u);
    std::vector<QGraphicsItem*> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      key(Qt::Key_Tab);
      visited.push_back(focused());
    }
    EXPECT_EQ(visited, expected);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), expected.front()) << "round again";
    // Going back is tried in both forms, as Tab with Shift and as Qt's separate Backtab key. The
    // first step back from the front has to wrap to the last control.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), expected.back());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), expected[expected.size() - 2]);
    EXPECT_TRUE(view->hasFocus()) << "Tab stays in the mixer";
  }
}

// ---- keys and wheel to the interface, in both modes --------------------------

struct ModeCase {
  const char* name;
  int mode;
  // The codes that the level and pan dials must read and write in this mode.
  int levelCode, panCode;
};

class KeysInModes : public KeyboardAndWheel, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(KeysInModes, ReachTheInterfaceThroughTheStripsSettings) {
  const ModeCase& c = GetParam();
  open();
  report(commonSettingMessage(musicStreamingSw, c.mode));
  report(channelSettingMessage(c.levelCode, 1, 60));
  report(channelSettingMessage(c.panCode, 1, 50));
  report(channelSettingMessage(magnification, 0, 4));
  takeSent();
  // Channel 2's level dial: its slider, then the dial.
  tab(5);
  // Three stops for the first strip, then the second strip's slider, then its level dial: five in
  // all.
  ASSERT_EQ(focused(), level(1));
  EXPECT_TRUE(level(1)->focusRing()->isVisible());
  // Each key works on the value the one before it left: Up adds 1 (60 to 61), Page Up adds 10
  // (71), Delete resets to 50 and End goes to 100.
  key(Qt::Key_Up);
  key(Qt::Key_PageUp);
  key(Qt::Key_Delete);
  key(Qt::Key_End);
  EXPECT_THAT(settingChanges(),
              ElementsAre(channelSettingMessage(c.levelCode, 1, 61), channelSettingMessage(c.levelCode, 1, 71),
                          channelSettingMessage(c.levelCode, 1, 50), channelSettingMessage(c.levelCode, 1, 100)));
  // The wheel over the pan dial, wherever focus is.
  wheel(pan(1), QPointF(15, 21.5), QPoint(0, -120));
  // With Shift a notch counts five steps instead of one, so 49 becomes 54. Focus is still on the
  // level dial, which receives none of this.
  wheel(pan(1), QPointF(15, 21.5), QPoint(0, 120), Qt::ShiftModifier);
  EXPECT_THAT(settingChanges(),
              ElementsAre(channelSettingMessage(c.panCode, 1, 49), channelSettingMessage(c.panCode, 1, 54)));
  // The wheel over channel 1's waveform: one row of the table a notch.
  auto* waveform = strip(0).waveFormArea()->visualizerContainer();
  // From step 4 the three notches give 5, 4 and 3. The pointer is over the waveform, yet the
  // slider's setting is what changes.
  wheel(waveform, QPointF(70, 22), QPoint(0, 120));
  wheel(waveform, QPointF(70, 22), QPoint(0, -120));
  wheel(waveform, QPointF(70, 22), QPoint(0, -120));
  EXPECT_THAT(settingChanges(),
              ElementsAre(channelSettingMessage(magnification, 0, 5), channelSettingMessage(magnification, 0, 4),
                          channelSettingMessage(magnification, 0, 3)));
  // Turning the wheel over the waveform also brings up the slider's value text, which must be gone
  // again after a second of scheduler time.
  EXPECT_TRUE(slider(0)->floatTextVisible());
  scheduler.advanceBy(1s);
  EXPECT_FALSE(slider(0)->floatTextVisible());
}

INSTANTIATE_TEST_SUITE_P(Modes, KeysInModes,
                         ::testing::Values(ModeCase{"Music", 0, directMonitorLevel, directMonitorPan},
                                           ModeCase{"Streaming", 1, streamingLevel, streamingPan}),
                         [](const ::testing::TestParamInfo<ModeCase>& instance) { return instance.param.name; });

TEST_F(KeyboardAndWheel, TheMasterRowAnswersSpaceEnterAndTheArrows) {
  open(Target::p615);
  // Four strips with three stops each come first, so the thirteenth Tab reaches the loopback
  // button.
  tab(13);
  ASSERT_EQ(focused(), master().loopbackButton());
  key(Qt::Key_Space);
  EXPECT_THAT(settingChanges(), ElementsAre(commonSettingMessage(loopbackSw, 1)));
  // Space and Return both toggle, so the second press sends 0 again.
  key(Qt::Key_Return);
  EXPECT_THAT(settingChanges(), ElementsAre(commonSettingMessage(loopbackSw, 0)));
  key(Qt::Key_Tab);
  // Nothing may be sent for this press. The list checked below holds one message, from the Down
  // key alone.
  key(Qt::Key_Up);  // already at the top
  key(Qt::Key_Down);
  EXPECT_THAT(settingChanges(), ElementsAre(commonSettingMessage(headphoneBSelect, 1)));
  key(Qt::Key_Tab);
  ASSERT_EQ(focused(), master().selector());
  // Qt reports the keypad's Enter as a key of its own, apart from Return, so it needs its own
  // check.
  key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_THAT(settingChanges(), ElementsAre(commonSettingMessage(musicStreamingSw, 1)));
  key(Qt::Key_Up);
  EXPECT_THAT(settingChanges(), ElementsAre(commonSettingMessage(musicStreamingSw, 0)));
}

// ---- tooltips -----------------------------------------------------------------

TEST_F(KeyboardAndWheel, TooltipsNameTheControlAndItsValueInTheCurrentMode) {
  open();
  // Pan text counts from the centre at 50, so 29 reads as 50 - 29 = "L21".
  report(channelSettingMessage(directMonitorPan, 1, 29));
  // Reported while the mode is still Music, so it must not show yet: the level tooltip first gives
  // the direct-monitor value. After the switch the same dial reads 84 on the level curve, "13.6".
  report(channelSettingMessage(streamingLevel, 0, 84));
  report(channelSettingMessage(magnification, 0, 4));
  report(commonSettingMessage(loopbackSw, 1));
  EXPECT_EQ(toolTipAt(pan(1), QPointF(15, 21.5)), QStringLiteral("Direct monitor pan 2: L21"));
  EXPECT_EQ(toolTipAt(level(0), QPointF(15, 21.5)), QStringLiteral("Direct monitor level 1: -\u221E"));
  EXPECT_EQ(toolTipAt(slider(0), QPointF(4, 20)), QStringLiteral("Magnification 1: 12 dB"));
  EXPECT_EQ(toolTipAt(master().loopbackButton(), QPointF(25, 8)), QStringLiteral("Loopback: on"));
  EXPECT_EQ(toolTipAt(master().selector(), QPointF(25, 8)), QStringLiteral("Mode: Music"));
  report(commonSettingMessage(musicStreamingSw, 1));
  EXPECT_EQ(toolTipAt(level(0), QPointF(15, 21.5)), QStringLiteral("Streaming level 1: 13.6"));
  EXPECT_EQ(toolTipAt(pan(1), QPointF(15, 21.5)), QStringLiteral("Streaming pan 2: L50"));
  EXPECT_EQ(toolTipAt(master().selector(), QPointF(25, 24)), QStringLiteral("Mode: Streaming"));
}

// ---- dimmed -------------------------------------------------------------------

TEST_F(KeyboardAndWheel, WhileDimmedNothingMovesAndFocusComesBackWithTheLink) {
  open();
  tab(2);
  ASSERT_EQ(focused(), level(0));
  fake.unplug();
  // Moves the clock a millisecond at a time and stops as soon as the screen dims, so the test does
  // not depend on the exact delay. If the limit is reached first, the assertion below fails.
  for (int ms = 0; ms < 1000 && !screen().disabled(); ++ms) scheduler.advanceBy(1ms);
  ASSERT_TRUE(screen().disabled());
  takeSent();
  // End, Delete and the rest would each send a change on a live mixer. One check after all the
  // keys, wheel turns and tabs covers them together.
  for (int k : {Qt::Key_Up, Qt::Key_End, Qt::Key_Delete, Qt::Key_Space}) key(k);
  wheel(level(0), QPointF(15, 21.5), QPoint(0, 120));
  wheel(strip(0).waveFormArea()->visualizerContainer(), QPointF(70, 22), QPoint(0, 120));
  // These tabs must not move the focus either: once the link is back, it is expected on the same
  // level dial as before.
  tab(3);
  key(Qt::Key_Down);
  EXPECT_THAT(settingChanges(), IsEmpty());
  EXPECT_FALSE(level(0)->focusRing()->isVisible());
  EXPECT_FALSE(level(0)->floatTextVisible());
  fake.plugIn();
  // The same stepping for the way back, with a longer limit to leave room for reconnecting.
  for (int ms = 0; ms < 5000 && screen().disabled(); ++ms) scheduler.advanceBy(1ms);
  ASSERT_FALSE(screen().disabled());
  EXPECT_EQ(focused(), level(0));
  EXPECT_TRUE(level(0)->focusRing()->isVisible()) << "focus from the keyboard keeps its ring";
  // Drops the traffic of the reconnection, so that only the next key's message is left to compare.
  takeSent();
  // The level stands at 0 after the return, so one step up sends 1, which shows that the restored
  // focus really takes keys again.
  key(Qt::Key_Up);
  EXPECT_THAT(settingChanges(), ElementsAre(channelSettingMessage(directMonitorLevel, 0, 1)));
}

}  // namespace
}  // namespace mix
