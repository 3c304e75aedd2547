// The master section: the device-wide switches, the meter that hears peaks
// only while the link is initialised, and the device version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/image_box.h"
#include "app_core/views/main/master/level_meter.h"
#include "app_core/views/main/master/master.h"
#include "app_core/views/main/text_line.h"
#include "app_core/views/shared/app_image_button.h"
#include "app_core/views/shared/app_image_toggle_button.h"
#include "app_core/views/shared/tap_surface.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::commonSettingMessage;
using test::peakMessage;

// The tests use these codes both ways: to report a value as the device would, and to build the
// message that a tap is expected to send.
constexpr int musicStreamingSw = 0x00, loopbackSw = 0x05, headphoneBSelect = 0x06;

class MasterSection : public test::ScreenTest {
protected:
  Master& master() { return *mixer().master(); }

  // Takes the messages sent since the last call and keeps the setting changes, without the
  // keep-alive (0x0B). Since this empties the log, a second call does not return the same messages
  // again.
  std::vector<std::vector<int>> settingChanges() {
    std::vector<std::vector<int>> out;
    for (const auto& m : takeSent())
      if (m.size() > 5 && m[4] == 0x31 && m[5] != 0x0B) out.push_back(m);
    return out;
  }
  void tapSegment(AppImageToggleButton* group, int segment) {
    click(group->segment(segment), QPointF(group->size().width() / 2, 4));
  }
};

// ---- taps ------------------------------------------------------------------

struct TapCase {
  const char* name;
  Target target;
  int code;      // the setting on the wire
  int reported;  // its value as the device reports it
  int segment;   // what is tapped; -1: the loopback button
  // The exact messages after the tap, in order; empty where the tap must send nothing.
  std::vector<std::vector<int>> sent;
};

class MasterTaps : public MasterSection, public ::testing::WithParamInterface<TapCase> {};

TEST_P(MasterTaps, TapSendsTheOtherValue) {
  const TapCase& c = GetParam();
  attachDevice(c.target);
  show(c.target);
  report(commonSettingMessage(c.code, c.reported));
  // The handshake's own messages have to go before the tap, or they would count as its result.
  takeSent();
  if (c.segment < 0) {
    click(master().loopbackButton(), QPointF(25, 8));
  } else {
    // The setting's code picks the group. A case with the headphone code needs p615, because on
    // p614 that group is a null pointer.
    tapSegment(c.code == headphoneBSelect ? master().headphoneBSelect() : master().selector(), c.segment);
  }
  EXPECT_EQ(settingChanges(), c.sent);
}

// Reported values above 1 count as 1. A headphone setting of 5 shows segment 1 as selected, so a
// tap on segment 0 is a change and sends 0, while a tap on the segment already selected sends
// nothing. The loopback button has no segments and sends the opposite of its state: a reported 2
// is on, so the tap sends 0.
INSTANTIATE_TEST_SUITE_P(
    Switches, MasterTaps,
    ::testing::Values(
        TapCase{"LoopbackOffTurnsOn", Target::p614, loopbackSw, 0, -1, {commonSettingMessage(loopbackSw, 1)}},
        TapCase{"LoopbackAnyNonZeroIsOn", Target::p614, loopbackSw, 2, -1, {commonSettingMessage(loopbackSw, 0)}},
        TapCase{"MusicToStreaming", Target::p614, musicStreamingSw, 0, 1, {commonSettingMessage(musicStreamingSw, 1)}},
        TapCase{"TwoCountsAsStreaming", Target::p614, musicStreamingSw, 2, 0, {commonSettingMessage(musicStreamingSw, 0)}},
        TapCase{"SelectedSegmentSendsNothing", Target::p614, musicStreamingSw, 1, 1, {}},
        TapCase{"HeadphoneBToUsb34", Target::p615, headphoneBSelect, 0, 1, {commonSettingMessage(headphoneBSelect, 1)}},
        TapCase{"HeadphoneBAboveOneIsUsb34", Target::p615, headphoneBSelect, 5, 0, {commonSettingMessage(headphoneBSelect, 0)}},
        TapCase{"HeadphoneBSelectedSendsNothing", Target::p615, headphoneBSelect, 0, 0, {}}),
    [](const ::testing::TestParamInfo<TapCase>& instance) { return instance.param.name; });

TEST_F(MasterSection, ButtonsShowTheReportedState) {
  attachDevice(Target::p615);
  show(Target::p615);
  report(commonSettingMessage(loopbackSw, 2));
  report(commonSettingMessage(headphoneBSelect, 5));
  report(commonSettingMessage(musicStreamingSw, 2));
  EXPECT_TRUE(master().loopbackButton()->params().isOn);
  EXPECT_EQ(master().headphoneBSelect()->params().selectedIndex, 1);
  EXPECT_EQ(master().selector()->params().selectedIndex, 1);
  // Streaming: USB in 1/2 above the direct monitor, and every strip follows.
  EXPECT_TRUE(master().usbInLabel()->isVisible());
  EXPECT_LT(master().usbInLabel()->pos().y(), master().directMonitorLabel()->pos().y());
  for (Channel* c : mixer().channels()) EXPECT_TRUE(c->streaming());
  report(commonSettingMessage(musicStreamingSw, 0));
  EXPECT_FALSE(master().usbInLabel()->isVisible());
  // Alone, the direct-monitor label is centred in the 44-high section.
  const QRectF dm = master().directMonitorLabel()->mapRectToParent(master().directMonitorLabel()->rect());
  EXPECT_DOUBLE_EQ(dm.center().y(), 22);
}

TEST_F(MasterSection, Kr7HasNoHeadphoneBSelect) {
  attachDevice();
  show();
  EXPECT_EQ(master().headphoneBSelect(), nullptr);
  // The loopback sits where the evenly spaced row puts it beside the empty box.
  const QRectF loopback = master().loopbackButton()->mapRectToParent(master().loopbackButton()->rect());
  // Two items in a row 194 wide leave three equal gaps: 194 - 50 - 70 = 74, and a third of that,
  // about 24.67, is where the button begins.
  EXPECT_NEAR(loopback.left(), (194 - 50 - 70) / 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(loopback.top(), 14);
}

// ---- meter -----------------------------------------------------------------

TEST_F(MasterSection, MeterHearsPeaksOnlyWhileInitialised) {
  attachDevice();
  fake.device->answersDump = false;
  show();
  LevelMeter* meter = master().levelMeter();
  // The pairs are the channels' peaks; the last two numbers are the left and right levels that
  // this meter shows.
  report(peakMessage({{0, 0}, {0, 0}}, 90, 80));
  EXPECT_TRUE(meter->noData()) << "peaks before the link is initialised";

  // Initialised: every peak message moves it.
  fake.device->answersDump = true;
  // Runs the handshake again without replugging the device, now with the dump answered, so that
  // initialisation is what changes for the meter.
  service(DeviceInitializationService::provider).initialize();
  settle();
  // The peaks that came too early were dropped, not stored: initialisation alone shows nothing
  // until the next message.
  EXPECT_TRUE(meter->noData());
  report(peakMessage({{0, 0}, {0, 0}}, 90, 80));
  EXPECT_FALSE(meter->noData());
  EXPECT_EQ(meter->data(), (LevelMeterData{90, 80}));
  report(peakMessage({{0, 0}, {0, 0}}, 10, 127));
  EXPECT_EQ(meter->data(), (LevelMeterData{10, 127}));
  // The 127 on the right has set that side's latch, which gives the loss of the link below
  // something to clear.
  EXPECT_TRUE(meter->peekIndicators().right);

  // Initialisation lost: no data, latches cleared, later peaks ignored.
  fake.device->answersDump = false;
  // A repeated handshake without its dump takes the link back to uninitialised while the device is
  // still attached, so peaks can be reported again and must have no effect.
  service(DeviceInitializationService::provider).initialize();
  settle();
  EXPECT_TRUE(meter->noData());
  EXPECT_FALSE(meter->peekIndicators().right);
  report(peakMessage({{0, 0}, {0, 0}}, 70, 70));
  EXPECT_TRUE(meter->noData());
}

// ---- device version --------------------------------------------------------

TEST_F(MasterSection, DeviceVersionFollowsInitialisationAndTheNewestReply) {
  attachDevice(Target::p614, "1.10");
  // Without the identity reply the version stays unknown, whatever the rest of the handshake
  // brings.
  fake.device->answersIdentity = false;
  show();
  TextLine* text = master().deviceVersion();
  // isInitialized has yielded false, but no reply has come.
  EXPECT_EQ(text->text(), QString());

  fake.device->answersIdentity = true;
  service(DeviceInitializationService::provider).initialize();
  settle();
  EXPECT_EQ(text->text(), QStringLiteral("Device Version:1.10"));

  // A reconnection with other firmware: gone while not initialised, then the
  // new version.
  fake.device->firmware = "2.03";
  fake.device->answersDump = false;
  service(DeviceInitializationService::provider).initialize();
  settle();
  // The device still answers with its identity, now 2.03, but the text stays empty until the link
  // is initialised as well. The old 1.10 must not linger meanwhile.
  EXPECT_EQ(text->text(), QString());
  fake.device->answersDump = true;
  service(DeviceInitializationService::provider).initialize();
  settle();
  EXPECT_EQ(text->text(), QStringLiteral("Device Version:2.03"));
  // In the bottom-left corner of the section.
  const QRectF r = text->mapRectToParent(text->rect());
  EXPECT_DOUBLE_EQ(r.left(), 0);
  EXPECT_DOUBLE_EQ(r.bottom(), Master::height);
}

}  // namespace
}  // namespace mix
