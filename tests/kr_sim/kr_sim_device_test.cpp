/*
 * Drives the simulated device as the app would, with MIDI messages, and as a user at its front
 * panel would, and collects all it sends in `sent`. Time is virtual: peaks and timeouts happen
 * only while a test advances the scheduler, which makes exact counts possible. Most tests follow
 * the device's life cycle: a dump request starts the peak data, keep-alives hold it up, and a
 * timeout, a pause or a set limit stops it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "app_core/models/global_setting_dump.h"
#include "app_core/models/midi/app_sys_ex.h"
#include "app_core/models/parameter_change.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "tools/kr_sim/kr_sim_device.h"

namespace mix {
namespace {

const MidiBytes identityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const MidiBytes dumpRequest{0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7};
const MidiBytes keepAlive{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};

// Peak data comes under either of two parameters, and tests that run both models need to recognise
// both.
bool isPeak(const MidiBytes& m) {
  auto p = isParameterChangeMsg(m);
  return p == Parameter::wavePeakDataForP614 || p == Parameter::wavePeakDataForP615;
}

class KrSimDeviceTest : public ::testing::Test {
protected:
  // May be called again within a test: the new device takes the place of the old one. `sent` keeps
  // its messages, so a test that starts several devices clears it in between.
  void start(SimOptions o = {}) {
    options = o;
    device = std::make_unique<KrSimDevice>(options, [this](const MidiBytes& m) { sent.push_back(m); });
  }

  std::vector<MidiBytes> peaks() const {
    std::vector<MidiBytes> p;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(p), isPeak);
    return p;
  }
  std::vector<MidiBytes> others() const {
    std::vector<MidiBytes> p;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(p), [](const MidiBytes& m) { return !isPeak(m); });
    return p;
  }
  // Keep-alives every 500 ms, as the app sends them, for `ms`.
  void keepAliveFor(int ms) {
    // Each round sends first and then advances, so 1500 ms means keep-alives at 0, 500 and 1000,
    // and the call ends 500 ms after the last one. A time that is no multiple of 500 is rounded up
    // to the next.
    for (int t = 0; t < ms; t += 500) {
      device->receive(keepAlive);
      scheduler.advanceBy(Duration(500));
    }
  }

  // Declared ahead of the device, so it is made earlier and is still there when the device goes
  // away.
  VirtualScheduler scheduler;
  SimOptions options;
  std::unique_ptr<KrSimDevice> device;
  std::vector<MidiBytes> sent;
};

TEST_F(KrSimDeviceTest, AnswersTheIdentityRequestWithItsModelAndFirmware) {
  struct Case {
    SimModel model;
    std::string firmware;
    int deviceId;
    MidiBytes reply;
    bool acceptedByTheApp;
  };
  // The reply has the device's own ID in its third byte and the firmware as four characters near
  // the end. ID 16 (0x10) still answers a request that names ID 0, but the app's check turns that
  // reply down.
  const std::vector<Case> cases{
      {SimModel::kr7, "1.00", 0, {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x72, 0x00, 0x08, 0x00, '1', '.', '0', '0', 0xF7}, true},
      {SimModel::kr9, "2.10", 0, {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x72, 0x00, 0x09, 0x00, '2', '.', '1', '0', 0xF7}, true},
      {SimModel::kr7, "1.00", 16, {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x52, 0x72, 0x00, 0x08, 0x00, '1', '.', '0', '0', 0xF7}, false},
  };
  for (const auto& c : cases) {
    sent.clear();
    SimOptions o;
    o.model = c.model;
    o.firmware = c.firmware;
    o.deviceId = c.deviceId;
    start(o);
    device->receive(identityRequest);
    ASSERT_EQ(sent, (std::vector<MidiBytes>{c.reply}));
    EXPECT_EQ(AppSysEx::checkIdentityReply(sent[0]).has_value(), c.acceptedByTheApp);
  }
}

TEST_F(KrSimDeviceTest, AnswersAnAllCallIdentityRequestToo) {
  start();
  // 0x7F in the place of the device ID addresses all devices.
  device->receive({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(KrSimDeviceTest, CanBeToldNotToAnswer) {
  SimOptions o;
  o.identityReply = false;
  o.dumpReply = false;
  start(o);
  device->receive(identityRequest);
  device->receive(dumpRequest);
  // At the default 50 per second, this second would show some 50 peaks if the unanswered dump
  // request had started them.
  scheduler.advanceBy(Duration(1000));
  EXPECT_TRUE(sent.empty()) << "no replies and, without a dump, no peak data";
}

TEST_F(KrSimDeviceTest, DumpsItsCurrentSettingsInTheModelsLayout) {
  for (SimModel model : {SimModel::kr7, SimModel::kr9}) {
    sent.clear();
    SimOptions o;
    o.model = model;
    // Without peaks, the dump is the only message in `sent`.
    o.peakRate = 0;
    start(o);
    device->receive(buildParameterChange({Parameter::streamingLevel, ChannelSettingData{80, 1}}));
    device->receive(buildParameterChange({Parameter::loopbackSw, CommonSettingData{1}}));
    device->receive(buildParameterChange({Parameter::directMonitorPan, ChannelSettingData{5, 7}}));  // no channel 7
    device->receive(dumpRequest);

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), model == SimModel::kr7 ? 20u : 31u);
    auto dump = parseGlobalSettingDump(sent[0]);
    ASSERT_TRUE(dump);
    // Both layouts have eight bytes besides one for each setting: 20 is 8 + 12, and 31 is 8 + 23.
    EXPECT_EQ(dump->settings().size(), model == SimModel::kr7 ? 12u : 23u);
    EXPECT_EQ(dump->find(getGlobalSettingKey(Parameter::streamingLevel, 1)), 80);
    EXPECT_EQ(dump->find(getGlobalSettingKey(Parameter::loopbackSw)), 1);
    EXPECT_EQ(dump->find(getGlobalSettingKey(Parameter::streamingLevel, 0)), 100) << "untouched: as it started";
    // The change for channel 7 was ignored and did not land on another channel: channel 0 still
    // has its starting value.
    EXPECT_EQ(dump->find(getGlobalSettingKey(Parameter::directMonitorPan, 0)), 64);
  }
}

TEST_F(KrSimDeviceTest, SendsPeakDataAtItsRateOnceTheDumpIsAnswered) {
  for (auto [model, length] : {std::pair{SimModel::kr7, 17u}, std::pair{SimModel::kr9, 25u}}) {
    sent.clear();
    SimOptions o;
    o.model = model;
    start(o);
    device->receive(identityRequest);
    scheduler.advanceBy(Duration(500));
    EXPECT_TRUE(peaks().empty()) << "nothing before the dump";

    device->receive(dumpRequest);
    // At 50 per second the peaks are 20 ms apart and the first goes out at 0 ms, so those at 0, 20
    // and so on to 980 make 50. Ending at 999 leaves out the one due at 1000.
    scheduler.advanceBy(Duration(999));
    auto p = peaks();
    EXPECT_EQ(p.size(), 50u);
    // The kr9 sends two waves more than the kr7 in 8 bytes more, so a wave takes four bytes, two
    // for each of its peaks.
    for (const auto& m : p) ASSERT_EQ(m.size(), length);
    EXPECT_TRUE(device->sendingPeaks());
  }
}

TEST_F(KrSimDeviceTest, KeepsAnUnevenRateOnAverage) {
  SimOptions o;
  o.peakRate = 60;  // 16.67 ms apart
  start(o);
  device->receive(dumpRequest);
  // Rounding every gap to whole milliseconds would drift: 17 ms apart gives 177 peaks in this time
  // and 16 ms gives 188. Only an average of 16.67 ms gives 180, the next being due at 3000.
  scheduler.advanceBy(Duration(2999));
  EXPECT_EQ(peaks().size(), 180u);
}

TEST_F(KrSimDeviceTest, StopsThePeaksThreeSecondsAfterTheLastKeepAliveAndResumesWithTheNext) {
  start();
  device->receive(dumpRequest);
  keepAliveFor(5000);
  EXPECT_TRUE(device->sendingPeaks()) << "kept alive";

  // keepAliveFor ended 500 ms after its last keep-alive, so one more is sent to measure the
  // timeout from a known moment. The limit is exact: still sending 1 ms before it, stopped when it
  // is reached.
  device->receive(keepAlive);
  scheduler.advanceBy(KrSimDevice::keepAliveTimeout - Duration(1));
  EXPECT_TRUE(device->sendingPeaks());
  scheduler.advanceBy(Duration(1));
  EXPECT_FALSE(device->sendingPeaks());
  std::size_t stoppedAt = peaks().size();
  scheduler.advanceBy(Duration(2000));
  EXPECT_EQ(peaks().size(), stoppedAt);

  // One keep-alive is enough to resume after a timeout; no new dump request is needed.
  device->receive(keepAlive);
  EXPECT_TRUE(device->sendingPeaks());
  scheduler.advanceBy(Duration(100));
  EXPECT_GT(peaks().size(), stoppedAt);
}

TEST_F(KrSimDeviceTest, ANewDumpRestartsPeaksThatStoppedForWantOfKeepAlives) {
  start();
  device->receive(dumpRequest);
  scheduler.advanceBy(Duration(4000));
  ASSERT_FALSE(device->sendingPeaks());
  device->receive(dumpRequest);
  EXPECT_TRUE(device->sendingPeaks());
}

TEST_F(KrSimDeviceTest, PausesAndResumesFromTheFrontPanel) {
  start();
  device->receive(dumpRequest);
  device->pausePeaks();
  std::size_t pausedAt = peaks().size();
  // Keep-alives go on during the pause, so the timeout cannot be what holds the peaks back, and
  // the keep-alives must not end the pause.
  keepAliveFor(1000);
  EXPECT_EQ(peaks().size(), pausedAt);
  device->resumePeaks();
  keepAliveFor(1000);
  EXPECT_GE(peaks().size(), pausedAt + 50);
}

TEST_F(KrSimDeviceTest, CanStopThePeaksForGood) {
  SimOptions o;
  o.peaksStopAfterSeconds = 2;
  start(o);
  device->receive(dumpRequest);
  keepAliveFor(1500);
  EXPECT_TRUE(device->sendingPeaks());
  keepAliveFor(1000);
  EXPECT_FALSE(device->sendingPeaks());
  EXPECT_EQ(peaks().size(), 100u) << "two seconds at 50 per second";
  // A new dump request and keep-alives each end a timeout, but even together they do not bring the
  // peaks back after this limit.
  device->receive(dumpRequest);
  keepAliveFor(1000);
  EXPECT_EQ(peaks().size(), 100u);
}

TEST_F(KrSimDeviceTest, APeakRateOfZeroSendsNoPeaks) {
  SimOptions o;
  o.peakRate = 0;
  start(o);
  device->receive(dumpRequest);
  // The dump and the keep-alives are both there, so it is the rate alone that keeps the peaks
  // away.
  keepAliveFor(2000);
  EXPECT_TRUE(peaks().empty());
}

TEST_F(KrSimDeviceTest, PeakDataMovesAndTouchesTheClipValueNowAndThen) {
  for (SimModel model : {SimModel::kr7, SimModel::kr9}) {
    sent.clear();
    SimOptions o;
    o.model = model;
    start(o);
    device->receive(dumpRequest);
    // Ten seconds at 50 per second give about 500 messages, enough for the rare clips to show on
    // both sides.
    keepAliveFor(10000);

    std::set<int> positives;
    int leftClips = 0, rightClips = 0;
    for (const auto& m : peaks()) {
      auto change = parseParameterChange(m);
      ASSERT_TRUE(change);
      const auto& data = std::get<WavePeakData>(change->data);
      ASSERT_EQ(data.waves.size(), model == SimModel::kr7 ? 2u : 4u);
      for (const auto& w : data.waves) {
        // 16383 is 2^14 - 1, the most that 14 bits hold; the levels below have seven bits, and
        // their top value 127 counts as a clip.
        ASSERT_LE(w.positivePeak, 16383);
        ASSERT_LE(w.negativePeak, 16383);
      }
      positives.insert(data.waves[0].positivePeak);
      ASSERT_LE(data.levelLeft, 127);
      ASSERT_LE(data.levelRight, 127);
      leftClips += data.levelLeft == 127;
      rightClips += data.levelRight == 127;
    }
    EXPECT_GT(positives.size(), 100u) << "a moving signal";
    EXPECT_GE(leftClips, 1);
    EXPECT_GE(rightClips, 1);
    EXPECT_LE(leftClips + rightClips, 6) << "only now and then";
  }
}

TEST_F(KrSimDeviceTest, SendsFrontPanelChangesAsParameterChangesAndKeepsThem) {
  SimOptions o;
  o.peakRate = 0;
  start(o);
  device->setChannel(ChannelSetting::streamingLevel, 1, 80);
  device->setCommon(CommonSetting::loopbackSw, 1);
  device->sendRaw({0xF0, 0x01, 0xF7});
  // The level goes out with its channel and value, 0x01 and 0x50 (80), while the common setting
  // has a value and no channel byte. Raw bytes go out just as given. None of this waits for a dump
  // request.
  EXPECT_EQ(others(), (std::vector<MidiBytes>{{0xF0, 0x52, 0x00, 0x00, 0x31, 0x03, 0x01, 0x50, 0xF7},
                                              {0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01, 0xF7},
                                              {0xF0, 0x01, 0xF7}}));
  EXPECT_EQ(device->channelValue(ChannelSetting::streamingLevel, 1), 80);
  EXPECT_EQ(device->commonValue(CommonSetting::loopbackSw), 1);
  // A setting the model lacks reads as nullopt, so it cannot be mistaken for one that is set to 0.
  EXPECT_EQ(device->commonValue(CommonSetting::headphoneBSelect), std::nullopt) << "not on the KR-7";
}

}  // namespace
}  // namespace mix
