// The channel strips: what the dials show for each value, which mix they
// edit in each mode, and what real pointer input sends to the interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/channel/dial_area.h"
#include "app_core/views/main/channel/magnification_slider.h"
#include "app_core/views/main/channel/wave_form_area.h"
#include "app_core/views/main/image_box.h"
#include "app_core/views/main/master/master.h"
#include "app_core/views/shared/app_dial.h"
#include "app_core/views/shared/app_image_toggle_button.h"
#include "app_core/views/shared/app_vert_slider.h"
#include "app_core/views/shared/float_text.h"
#include "app_core/views/shared/tap_surface.h"
#include "app_core/providers/history/undo_history_service.h"
#include "screen/screen_test.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::channelSettingMessage;
using test::commonSettingMessage;

// Setting codes on the wire.
constexpr int musicStreamingSw = 0x00, directMonitorLevel = 0x01, directMonitorPan = 0x02, streamingLevel = 0x03,
              streamingPan = 0x04, magnification = 0x09;

// Starts each test with a live mixer and an empty record of sent messages. Tests set the device's
// side with report(), act on a strip, and read what went out with settingChanges().
class ChannelStrips : public test::ScreenTest {
protected:
  void SetUp() override {
    attachDevice();
    show();
    // Connecting produces messages of its own; they are dropped so that the first settingChanges()
    // of a test sees only that test's doing.
    takeSent();
  }

  // Strips count from 0 here, while labels and image names count from 1. at() throws on a bad
  // index instead of reading past the end.
  Channel& strip(int i) { return *mixer().channels().at(static_cast<std::size_t>(i)); }
  AppDial* level(int i) { return strip(i).dialArea()->levelDial(); }
  AppDial* pan(int i) { return strip(i).dialArea()->panDial(); }
  // The knob is the item wrapped by the dial's floating text, and it is what the drags and double
  // clicks are aimed at.
  static QGraphicsItem* knob(AppDial* dial) { return dial->floatText()->child(); }
  // In the knob's own coordinates, not those of the dial or the view.
  static constexpr QPointF knobCentre{8.25, 13};

  // Parameter changes other than the keep-alive.
  std::vector<std::vector<int>> settingChanges() {
    // Reading empties the record, so each call returns the changes since the previous one. The
    // size test has to come first, because shorter messages have no byte 5 to look at.
    std::vector<std::vector<int>> out;
    for (const auto& m : takeSent())
      if (m.size() > 5 && m[4] == 0x31 && m[5] != 0x0B) out.push_back(m);
    return out;
  }
};

// ---- labels ----------------------------------------------------------------

// The level curve of the device, position by position.
const char* const levelTexts[101] = {
    "-\u221E", "-80.0", "-70.0", "-65.0", "-60.0", "-55.0", "-50.0", "-45.0", "-40.0", "-38.7",  //
    "-37.5", "-36.2", "-34.9", "-33.6", "-32.4", "-31.1", "-29.8", "-28.5", "-27.3", "-26.0",  //
    "-24.7", "-23.5", "-22.2", "-20.9", "-19.6", "-18.4", "-17.1", "-15.8", "-14.5", "-13.3",  //
    "-12.0", "-11.4", "-10.8", "-10.2", "-9.6",  "-9.0",  "-8.4",  "-7.8",  "-7.2",  "-6.6",   //
    "-6.0",  "-5.4",  "-4.8",  "-4.2",  "-3.6",  "-3.0",  "-2.4",  "-1.8",  "-1.2",  "-0.6",   //
    "0.0",   "0.4",   "0.8",   "1.2",   "1.6",   "2.0",   "2.4",   "2.8",   "3.2",   "3.6",    //
    "4.0",   "4.4",   "4.8",   "5.2",   "5.6",   "6.0",   "6.4",   "6.8",   "7.2",   "7.6",    //
    "8.0",   "8.4",   "8.8",   "9.2",   "9.6",   "10.0",  "10.4",  "10.8",  "11.2",  "11.6",   //
    "12.0",  "12.4",  "12.8",  "13.2",  "13.6",  "14.0",  "14.4",  "14.8",  "15.2",  "15.6",   //
    "16.0",  "16.4",  "16.8",  "17.2",  "17.6",  "18.0",  "18.4",  "18.8",  "19.2",  "19.6",   //
    "20.0",
};

TEST_F(ChannelStrips, LevelLabelForEveryPositionTheDeviceReports) {
  // The value is the index into the table, so 0 gives minus infinity, 50 gives "0.0" and 100 gives
  // "20.0".
  for (int v = 0; v <= 100; ++v) {
    report(channelSettingMessage(directMonitorLevel, 1, v));
    EXPECT_EQ(level(1)->params().value, v);
    EXPECT_EQ(level(1)->params().valueText, QString::fromUtf8(levelTexts[v])) << "value " << v;
  }
  // Beyond the table: no label at all (the dial stops at its end).
  for (int v : {101, 127}) {
    // The value is still stored as reported and not clamped to 100; only the text stays empty. 127
    // is the largest value a MIDI data byte can carry.
    report(channelSettingMessage(directMonitorLevel, 1, v));
    EXPECT_EQ(level(1)->params().value, v);
    EXPECT_EQ(level(1)->params().valueText, QString()) << "value " << v;
  }
  // The other strip did not move.
  EXPECT_EQ(level(0)->params().value, 0);
}

TEST_F(ChannelStrips, PanLabels) {
  // The number is the distance from 50, with L below and R above: 49 is one step left, "L1".
  // Values past 100 carry on by the same sum, so 127 gives 127 - 50, "R77".
  const std::vector<std::pair<int, const char*>> cases = {
      {0, "L50"}, {1, "L49"}, {49, "L1"}, {50, "C"}, {51, "R1"}, {100, "R50"}, {127, "R77"}};
  for (auto [v, text] : cases) {
    report(channelSettingMessage(directMonitorPan, 0, v));
    EXPECT_EQ(pan(0)->params().valueText, QString::fromLatin1(text)) << "value " << v;
    EXPECT_TRUE(pan(0)->params().bipolar);
  }
}

TEST_F(ChannelStrips, BeforeAnySettingMusicModeAtZero) {
  // A device whose dump never comes: nothing but the streams' absent values.
  fake.device->answersDump = false;
  // SetUp has already shown the screen with a device that answers, so it is shown again with one
  // that does not.
  show();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(strip(i).streaming());
    EXPECT_EQ(strip(i).dialArea()->title()->image(), QStringLiteral("assets/images/direct_monitor_mix.png"));
    EXPECT_EQ(level(i)->params().value, 0);
    EXPECT_EQ(level(i)->params().valueText, QStringLiteral("-\u221E"));
    // A missing pan counts as 0, which reads as hard left, and not as the centre value 50.
    EXPECT_EQ(pan(i)->params().value, 0);
    EXPECT_EQ(pan(i)->params().valueText, QStringLiteral("L50"));
    EXPECT_TRUE(strip(i).usbInLabel()->isVisible());
    EXPECT_EQ(strip(i).usbInLabel()->image(), QStringLiteral("assets/images/usb_in_%1.png").arg(i + 1));
    EXPECT_EQ(strip(i).channelNumber()->image(), QStringLiteral("assets/images/channel_num_%1.png").arg(i + 1));
  }
}

// ---- pointer input ---------------------------------------------------------

struct DragCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must differ between cases.
  const char* name;
  int mode;        // musicStreamingSw as the device reports it
  int channel;
  // Picks the dial to drag: the pan dial when true, the level dial otherwise.
  bool panDial;
  int settingCode;  // what the drag must change
};

class DialDrag : public ChannelStrips, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DialDrag, TenUnitsUpSendsThirteenStepsOfTheModesSetting) {
  const DragCase& c = GetParam();
  // Mode and starting value are both reported by the device first. The dial shows 40 only if it is
  // reading the setting that belongs to this mode, which the assertion below checks before any
  // dragging.
  report(commonSettingMessage(musicStreamingSw, c.mode));
  report(channelSettingMessage(c.settingCode, c.channel, 40));
  takeSent();
  AppDial* dial = c.panDial ? pan(c.channel) : level(c.channel);
  ASSERT_EQ(dial->params().value, 40);
  // Ten units of travel make thirteen steps, so 40 becomes 53. ElementsAre demands exactly one
  // message, for this setting and channel and no other.
  dragUp(knob(dial), knobCentre, 10);
  EXPECT_THAT(settingChanges(), ElementsAre(channelSettingMessage(c.settingCode, c.channel, 53)));
  // Stored, so the dial redraws at the new position.
  EXPECT_EQ(dial->params().value, 53);
  // A double click resets to the centre; again when already there.
  scheduler.advanceBy(1s);
  // The reset value is 50 for level and pan alike: "0.0" on the level curve and "C" on the pan
  // dial.
  doubleClick(knob(dial), knobCentre);
  EXPECT_THAT(settingChanges(), ElementsAre(channelSettingMessage(c.settingCode, c.channel, 50)));
  scheduler.advanceBy(1s);
  doubleClick(knob(dial), knobCentre);
  EXPECT_THAT(settingChanges(), ElementsAre(channelSettingMessage(c.settingCode, c.channel, 50)));
}

// Mode 0 must edit the direct-monitor codes and mode 1 the streaming ones, with both channels and
// both dials covered. The last case reports mode 2 and expects streamingLevel, so the strips must
// test for "not 0" and not for "equal to 1".
INSTANTIATE_TEST_SUITE_P(
    Modes, DialDrag,
    ::testing::Values(DragCase{"MusicLevel", 0, 0, false, directMonitorLevel},
                      DragCase{"MusicPan", 0, 1, true, directMonitorPan},
                      DragCase{"StreamingLevel", 1, 1, false, streamingLevel},
                      DragCase{"StreamingPan", 1, 0, true, streamingPan},
                      DragCase{"AnyOtherModeValueIsStreaming", 2, 0, false, streamingLevel}),
    [](const ::testing::TestParamInfo<DragCase>& instance) { return instance.param.name; });

TEST_F(ChannelStrips, TheSelectorSwitchesEveryStripAtOnce) {
  // The two mixes get different values, so the number on a dial tells which mix it is showing:
  // level 70 for direct monitor and 20 for streaming on strip 0.
  report(channelSettingMessage(directMonitorLevel, 0, 70));
  report(channelSettingMessage(streamingLevel, 0, 20));
  report(channelSettingMessage(streamingPan, 1, 80));
  takeSent();
  click(mixer().master()->selector()->segment(1), QPointF(25, 8));
  // One common message covers both strips; the switch is not sent per channel.
  EXPECT_THAT(settingChanges(), ElementsAre(commonSettingMessage(musicStreamingSw, 1)));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(strip(i).streaming()) << i;
    EXPECT_EQ(strip(i).dialArea()->title()->image(), QStringLiteral("assets/images/streaming_mix.png"));
    EXPECT_FALSE(strip(i).usbInLabel()->isVisible());
  }
  // The dials show the streaming mix at once.
  EXPECT_EQ(level(0)->params().value, 20);
  EXPECT_EQ(pan(1)->params().value, 80);
  // Dragging now never touches the direct-monitor level.
  dragUp(knob(level(0)), knobCentre, 10);
  // Thirteen steps up from the streaming level: 20 + 13 = 33.
  EXPECT_THAT(settingChanges(), ElementsAre(channelSettingMessage(streamingLevel, 0, 33)));
  EXPECT_EQ(level(0)->params().value, 33);
  // And back: the direct-monitor level is where it was.
  scheduler.advanceBy(1s);
  click(mixer().master()->selector()->segment(0), QPointF(25, 8));
  EXPECT_THAT(settingChanges(), ElementsAre(commonSettingMessage(musicStreamingSw, 0)));
  EXPECT_FALSE(strip(0).streaming());
  // Still 70, although the same dial was dragged to 33 in between: each mix keeps its own stored
  // value.
  EXPECT_EQ(level(0)->params().value, 70);
}

TEST_F(ChannelStrips, MagnificationSliderFollowsAndSetsTheChannelsSetting) {
  // The slider's value is a step and its text the matching gain, so step 7 reads "21".
  report(channelSettingMessage(magnification, 1, 7));
  AppVertSlider* slider = strip(1).waveFormArea()->magnificationSlider()->slider();
  EXPECT_EQ(slider->params().value, 7);
  EXPECT_EQ(slider->params().valueText, QStringLiteral("21"));
  // A press at the top of the travel asks for the most magnification.
  press(slider, QPointF(4, 0));
  // Pressing and releasing on the same spot must yield a single message, here for step 20 at the
  // top of the travel.
  release(slider, QPointF(4, 0));
  EXPECT_THAT(settingChanges(), ElementsAre(channelSettingMessage(magnification, 1, 20)));
  EXPECT_EQ(slider->params().value, 20);
}

// ---- the undo history of a gesture ------------------------------------------

// A drag is one step from press to release, however long it stands still;
// wheel notches far apart are steps of their own.
TEST_F(ChannelStrips, ADragHeldStillIsOneStepOfTheUndoHistoryAndSlowNotchesAreNot) {
  auto& history = service(UndoHistoryService::provider);
  test::StreamRecorder<UndoHistoryService::State> state(history.state());
  // Stands still longer than a burst's gap, the peaks going on meanwhile.
  const auto wait = [this] {
    for (int i = 0; i < 6; ++i) {
      sendPeaks(1, 2);
      scheduler.advanceBy(300ms);
      settle();
    }
  };
  // Straight to the viewport, as the window hands them on: the test
  // library's own moves, after a pause, invent the release of a button
  // they think is up.
  const auto mouse = [this](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    const QPointF p = at(knob(level(0)), local);
    QMouseEvent e(type, p, view->viewport()->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &e);
    settle();
  };
  const int start = level(0)->params().value;
  const QPointF started = knobCentre - QPointF(0, slop);
  mouse(QEvent::MouseButtonPress, knobCentre, Qt::LeftButton);
  mouse(QEvent::MouseMove, started, Qt::LeftButton);
  mouse(QEvent::MouseMove, started - QPointF(0, 4), Qt::LeftButton);
  wait();
  mouse(QEvent::MouseMove, started - QPointF(0, 8), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, started - QPointF(0, 8), Qt::NoButton);
  const int end = level(0)->params().value;
  ASSERT_EQ(settingChanges().size(), 2u) << "the drag sent one change a move";
  EXPECT_EQ(state.values.back().undoText,
            "Channel 1 direct monitor level " + std::to_string(start) + " → " + std::to_string(end));

  wait();
  const QPointF centre = knobCentre;
  for (int i = 0; i < 2; ++i) {
    QWheelEvent notch(at(knob(pan(1)), centre), view->viewport()->mapToGlobal(at(knob(pan(1)), centre)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &notch);
    settle();
    wait();
  }
  const int panNow = pan(1)->params().value;
  EXPECT_EQ(state.values.back().undoText,
            "Channel 2 direct monitor pan " + std::to_string(panNow - 1) + " → " + std::to_string(panNow));
  settingChanges();
  for (int i = 0; i < 3; ++i) {
    history.undo();
    settle();
  }
  EXPECT_THAT(settingChanges(), ElementsAre(channelSettingMessage(directMonitorPan, 1, panNow - 1),
                                            channelSettingMessage(directMonitorPan, 1, panNow - 2),
                                            channelSettingMessage(directMonitorLevel, 0, start)));
}

}  // namespace
}  // namespace mix
