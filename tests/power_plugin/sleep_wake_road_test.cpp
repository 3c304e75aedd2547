// The whole road of a system sleep: logind's signal → the sleep/wake plug-in
// → the channel → the lifecycle service → the MIDI device service, which
// disconnects the pair and then says it is ready, upon which the plug-in lets
// logind go on; and back again on wake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/midi/midi_device_service.h"
#include "plugins/power_watch/power_watch_plugin.h"
#include "power_plugin/fake_login1.h"
#include "power_plugin/plugin_channel.h"
#include "power_plugin/power_test_environment.h"
#include "runtime/channels/app_bindings.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/qt_scheduler.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/fake_interface.h"

namespace mix::test {
namespace {

class Registrar : public PluginRegistrar {
public:
  explicit Registrar(BinaryMessenger& m) : m_(m) {}
  BinaryMessenger& messenger() override { return m_; }

private:
  BinaryMessenger& m_;
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SleepWakeRoad, SleepDisconnectsThePairBeforeTheLockGoesAndWakeSearchesAgain) {
  if (auto why = whyNotIn(BusSetup::withLogind); !why.empty()) GTEST_SKIP() << why;
  fakeLogin1().reset();
  // The plug-in's cap runs on time that never moves here, so only the app's
  // answer can let the lock go.
  VirtualScheduler capTimers;
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  Messenger messenger(scheduler);
  AppBindings::install(&messenger.app());
  Registrar registrar(messenger.plugins());
  PowerWatchPlugin::registerWith(registrar, capTimers);
  test::FakeInterface midi(messenger.plugins());
  midi.plugIn();
  midi.holdDisconnects = true;
  LogCapture log;
  {
    Container container({overrideWithValue(appTargetProvider, Target::p614)});
    auto& device = container.read(MidiDeviceService::provider);
    std::vector<ConnectionStatus> status;
    auto sub = device.status().listen([&](const ConnectionStatus& s) { status.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return !status.empty() && status.back() == ConnectionStatus::connected; }));
    // The plug-in is listening once it has asked for its sleep lock.
    ASSERT_TRUE(waitUntil([] { return fakeLogin1().inhibitCalls() == 1 && fakeLogin1().heldLocks() == 1; }));

    fakeLogin1().emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return midi.heldDisconnectCount() == 2; })) << "the pair was not disconnected";
    // Whatever the app sent along with the disconnects has been handled.
    ASSERT_TRUE(messengerRoundTrip(messenger, scheduler));
    EXPECT_TRUE(contains(log.lines(), "App in onSleep."));
    EXPECT_THAT(midi.calls, ::testing::IsSupersetOf({"disconnect 101 0", "disconnect 201 1"}));
    EXPECT_EQ(fakeLogin1().heldLocks(), 1) << "the lock went before the pair was let go";

    midi.answerHeldDisconnects();
    ASSERT_TRUE(waitUntil([] { return fakeLogin1().heldLocks() == 0; })) << "the lock outlived the disconnect";
    EXPECT_EQ(status.back(), ConnectionStatus::disconnected);
    EXPECT_TRUE(contains(log.lines(), "Disconnect target device(input: 101, output: 201)."));

    const auto searchesBefore = std::count(midi.calls.begin(), midi.calls.end(), "getMidiDevices - 0");
    fakeLogin1().emitPrepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return status.back() == ConnectionStatus::connected; }));
    auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "App in onWake."));
    EXPECT_TRUE(contains(lines, "Receive AppLifecycleState.resumed notification. Try to reconnect midi device."));
    EXPECT_EQ(std::count(midi.calls.begin(), midi.calls.end(), "getMidiDevices - 0"), searchesBefore + 1);
    EXPECT_TRUE(waitUntil([] { return fakeLogin1().inhibitCalls() == 2 && fakeLogin1().heldLocks() == 1; }))
        << "no new lock after wake";
  }
  AppBindings::install(nullptr);
}

}  // namespace
}  // namespace mix::test
