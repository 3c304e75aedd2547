// The start-up chain as the launcher runs it: the entry function, the
// window requests, the title of the first frame and the services that the
// first build brings to life.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/device_keep_alive_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/views/app/method_channel_package_info.h"
#include "app_core/views/app/method_channel_window_size.h"
#include "p614_app/p614_main.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;

class StartUp : public testing::ScreenTest {};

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

// ---- the facility clients --------------------------------------------------

struct ScreenReply {
  const char* name;
  Value reply;
  std::optional<ScreenInfo> expected;
};

class ScreenReplies : public ::testing::TestWithParam<ScreenReply> {};

Value frame(Value left, Value top, Value width, Value height) {
  return Value::Map{{"left", left}, {"top", top}, {"width", width}, {"height", height}};
}

TEST_P(ScreenReplies, ParsesOrCountsAsNoScreen) {
  VirtualScheduler scheduler;
  Messenger messenger(scheduler);
  MethodChannel(messenger.plugins(), "window_size").setMethodCallHandler([](const MethodCall&, MethodResult& r) {
    r.success(GetParam().reply);
  });
  MethodChannelWindowSize client(messenger.app());
  std::optional<std::optional<ScreenInfo>> got;
  client.getCurrentScreen().then([&](std::optional<ScreenInfo> s) { got = s; });
  scheduler.runUntilIdle();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ScreenReplies,
    ::testing::Values(
        ScreenReply{"Doubles", Value::Map{{"frame", frame(1440.0, 0.0, 1920.0, 1080.0)}, {"scaleFactor", 2.0}},
                    ScreenInfo{1440, 0, 1920, 1080, 2.0}},
        ScreenReply{"Integers", Value::Map{{"frame", frame(0, 0, 1280, 800)}, {"scaleFactor", 1}},
                    ScreenInfo{0, 0, 1280, 800, 1.0}},
        ScreenReply{"NoScreen", Value(), std::nullopt},
        ScreenReply{"NoScaleFactor", Value::Map{{"frame", frame(0, 0, 1280, 800)}}, std::nullopt},
        ScreenReply{"FrameNotAMap", Value::Map{{"frame", 5}, {"scaleFactor", 1.0}}, std::nullopt},
        ScreenReply{"TextInTheFrame", Value::Map{{"frame", frame(0, 0, "wide", 800)}, {"scaleFactor", 1.0}},
                    std::nullopt}),
    [](const ::testing::TestParamInfo<ScreenReply>& info) { return info.param.name; });

TEST(PackageInfoClient, AnswersTheVersionOrFails) {
  VirtualScheduler scheduler;
  Messenger messenger(scheduler);
  Value reply = Value::Map{{"appName", "x"}, {"version", "1.2.3"}, {"buildNumber", "45"}};
  MethodChannel(messenger.plugins(), "package_info").setMethodCallHandler([&](const MethodCall& call, MethodResult& r) {
    if (call.method != "getAll") return r.notImplemented();
    r.success(reply);
  });
  MethodChannelPackageInfo client(messenger.app());
  std::string version, error;
  auto ask = [&] {
    version.clear();
    error.clear();
    client.packageInfo().then([&](PackageInfo i) { version = i.version + "." + i.buildNumber; },
                              [&](Error e) { error = e.code; });
    scheduler.runUntilIdle();
  };
  ask();
  EXPECT_EQ(version, "1.2.3.45");
  reply = Value::Map{{"version", "1.2.3"}};
  ask();
  EXPECT_EQ(error, "malformed");
  MethodChannel(messenger.plugins(), "package_info").setMethodCallHandler(nullptr);
  ask();
  EXPECT_EQ(error, "missing-plugin");
}

}  // namespace
}  // namespace mix
