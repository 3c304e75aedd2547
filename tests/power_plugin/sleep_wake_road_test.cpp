// The whole road of a system sleep: logind's signal → the sleep/wake plug-in
// → the channel → the lifecycle service → the MIDI device service, which
// disconnects the pair, and back again on wake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/midi/midi_device_service.h"
#include "plugins/power_watch/power_watch_plugin.h"
#include "power_plugin/fake_login1.h"
#include "power_plugin/plugin_channel.h"
#include "power_plugin/power_test_environment.h"
#include "runtime/app_bindings.h"
#include "runtime/debug_log.h"
#include "runtime/qt/qt_scheduler.h"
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

TEST(SleepWakeRoad, SleepDisconnectsThePairAndWakeSearchesAgain) {
  if (busSetup() != BusSetup::withLogind) GTEST_SKIP() << "needs the fake logind of the normal run";
  fakeLogin1().reset();
  QtScheduler scheduler;
  SchedulerScope scope(scheduler);
  Messenger messenger(scheduler);
  AppBindings::install(&messenger.app());
  Registrar registrar(messenger.plugins());
  PowerWatchPlugin::registerWith(registrar);
  testing::FakeInterface midi(messenger.plugins());
  midi.plugIn();
  LogCapture log;
  {
    Container container({overrideWithValue(appTargetProvider, Target::p614)});
    auto& device = container.read(MidiDeviceService::provider);
    std::vector<ConnectionStatus> status;
    auto sub = device.status().listen([&](const ConnectionStatus& s) { status.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return !status.empty() && status.back() == ConnectionStatus::connected; }));
    // The plug-in is listening once it has asked for its sleep lock.
    ASSERT_TRUE(waitUntil([] { return fakeLogin1().inhibitCalls() > 0; }));

    fakeLogin1().emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return status.back() == ConnectionStatus::disconnected; }));
    auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "App in onSleep."));
    EXPECT_TRUE(contains(lines, "Disconnect target device(input: 101, output: 201)."));
    EXPECT_THAT(midi.calls, ::testing::Contains("disconnect 101 0"));

    const auto searchesBefore = std::count(midi.calls.begin(), midi.calls.end(), "getMidiDevices - 0");
    fakeLogin1().emitPrepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return status.back() == ConnectionStatus::connected; }));
    lines = log.lines();
    EXPECT_TRUE(contains(lines, "App in onWake."));
    EXPECT_TRUE(contains(lines, "Receive AppLifecycleState.resumed notification. Try to reconnect midi device."));
    EXPECT_EQ(std::count(midi.calls.begin(), midi.calls.end(), "getMidiDevices - 0"), searchesBefore + 1);
  }
  AppBindings::install(nullptr);
}

}  // namespace
}  // namespace mix::test
