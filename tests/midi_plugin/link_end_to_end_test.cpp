// The app's services with the real MIDI plug-in, on a private JACK server,
// talking to the simulated interface kr-sim.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/device_keep_alive_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "midi_plugin/kr_sim_process.h"
#include "midi_plugin/private_jack_server.h"
#include "plugins/device_link/device_link_plugin.h"
#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/system/midi_system_factory.h"
#include "runtime/channels/app_bindings.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/loop_scheduler.h"

namespace mix::test {
namespace {

using namespace std::chrono_literals;

class Registrar : public PluginRegistrar {
public:
  explicit Registrar(BinaryMessenger& m) : m_(m) {}
  BinaryMessenger& messenger() override { return m_; }

private:
  BinaryMessenger& m_;
};

const std::string keepAliveLine = "[240, 82, 0, 0, 49, 11, 247]";

class LinkEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    if (!server.running()) {
      if (serverRequired()) FAIL() << "jackd did not start: " << server.failure();
      GTEST_SKIP() << "jackd did not start: " << server.failure();
    }
    AppBindings::install(&messenger.app());
    manager = std::make_unique<device_link::MIDIDeviceManager>(MidiSystemFactory::create(MidiBackend::jack));
    device_link::DeviceLinkPlugin::registerWith(registrar, *manager);
  }

  void TearDown() override {
    subscriptions.clear();
    container.reset();
    sim.reset();
    AppBindings::install(nullptr);
  }

  void startSim() {
    sim = std::make_unique<KrSimProcess>(std::vector<std::string>{"--backend", "jack"});
    ASSERT_TRUE(sim->started());
  }

  // Runs the app's event loop until `done` holds or the deadline passes.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 15s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool ok = false;
    std::function<void()> check = [&] {
      if (done()) {
        ok = true;
        loop.quit();
      } else if (std::chrono::steady_clock::now() > end) {
        loop.quit();
      } else {
        loop.startTimer(20ms, check);
      }
    };
    loop.post(check);
    loop.run();
    return ok;
  }

  bool logged(const std::string& line) const {
    auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  int simPrinted(const std::string& line) const {
    auto out = sim->output();
    return static_cast<int>(std::count(out.begin(), out.end(), line));
  }

  PrivateJackServer server;
  LoopScheduler loop;
  SchedulerScope scope{loop};
  // Outlives the messenger: the plug-in that the channels hold clears its
  // delegates on the manager when it goes.
  std::unique_ptr<device_link::MIDIDeviceManager> manager;
  Messenger messenger{loop};
  Registrar registrar{messenger.plugins()};
  LogCapture log;
  std::unique_ptr<KrSimProcess> sim;
  std::unique_ptr<Container> container;
  std::vector<Subscription> subscriptions;
};

TEST_F(LinkEndToEnd, HandshakeSettingsBothWaysKeepAliveUnplugAndBack) {
  startSim();
  container = std::make_unique<Container>(std::vector<Override>{overrideWithValue(appTargetProvider, Target::p614)});
  container->read(DeviceKeepAliveService::provider);
  auto& init = container->read(DeviceInitializationService::provider);
  auto& params = container->read(ParameterService::provider);
  bool initialized = false;
  int loopback = -1;
  subscriptions.push_back(init.isInitialized().listen([&](const bool& v) { initialized = v; }));
  subscriptions.push_back(params.getCommonSetting(CommonSetting::loopbackSw).listen([&](const int& v) { loopback = v; }));

  // The pair is found and connected, and the handshake completes.
  ASSERT_TRUE(runUntil([&] { return initialized; })) << ::testing::PrintToString(log.lines());
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Connect target device(input: ", 0) == 0; }));
  EXPECT_GE(simPrinted("[240, 126, 0, 6, 1, 247]"), 1);
  EXPECT_GE(simPrinted("[240, 82, 0, 0, 43, 247]"), 1);

  // A setting from the app reaches the simulator.
  params.updateChannelSetting(ChannelSetting::streamingLevel, 0, 80);
  EXPECT_TRUE(runUntil([&] { return simPrinted("[240, 82, 0, 0, 49, 3, 0, 80, 247]") == 1; }));

  // A setting from the device's front panel reaches the parameter stream.
  ASSERT_TRUE(sim->command("set loopbackSw 1"));
  EXPECT_TRUE(runUntil([&] { return loopback == 1; }));

  // Keep-alives every 500 ms (counted over two seconds of real time).
  const int before = simPrinted(keepAliveLine);
  runUntil([] { return false; }, 2s);
  const int during = simPrinted(keepAliveLine) - before;
  EXPECT_GE(during, 3);
  EXPECT_LE(during, 5);

  // The interface goes away.
  sim->stop();
  EXPECT_TRUE(runUntil([&] { return logged("Lost connection with connected device.") && logged("Target device not found."); }))
      << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(runUntil([&] { return !initialized; }));

  // And comes back.
  log.clear();
  startSim();
  EXPECT_TRUE(runUntil([&] { return initialized; })) << ::testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace mix::test
