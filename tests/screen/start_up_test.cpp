// The start-up chain as the launcher runs it: the entry function, the
// window requests, the title of the first frame and the services that the
// first build brings to life.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/device_keep_alive_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "p614_app/p614_main.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;

class StartUp : public test::ScreenTest {};

TEST_F(StartUp, EntrySizesTheWindowThenShowsTheScreenDisconnected) {
  attachDevice();
  bool bindingsFirst = false;
  App::Environment env;
  env.initializeBindings = [&] { bindingsFirst = facilities.windowCalls.empty(); };
  env.startUi = [&](std::unique_ptr<Container> c) {
    // The one override, and nothing created before the first build.
    EXPECT_EQ(c->read(appTargetProvider), Target::p614);
    EXPECT_FALSE(c->created(MidiDeviceService::provider));
    view = std::make_unique<AppView>(std::move(c));
  };
  p614Main(env);
  // Returns at once; the UI waits for the screen query's answer.
  EXPECT_EQ(view, nullptr);
  scheduler.runUntilIdle();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(bindingsFirst);
  ASSERT_GE(facilities.windowCalls.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(facilities.windowCalls.begin(), facilities.windowCalls.begin() + 5),
              ElementsAre("getCurrentScreen", "setWindowMinSize 832 382", "setWindowMaxSize 832 382",
                          "setWindowFrame 544 349 832 382", "setWindowTitle OSTREL KR-7 Mix Control (Disconnected)"));
  // The first build read the services, and the link came up behind them.
  Container& c = view->container();
  EXPECT_TRUE(c.created(DeviceKeepAliveService::provider));
  EXPECT_TRUE(c.created(DeviceInitializationService::provider));
  EXPECT_TRUE(c.created(ParameterService::provider));
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control");
}

}  // namespace
}  // namespace mix
