// The clients of the window and package-information channels that the
// launcher serves: what they make of each reply.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/method_channel.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "window_host/method_channel_package_info.h"
#include "window_host/method_channel_window_size.h"

namespace mix {
namespace {

// One scripted reply and the screen the client must make of it, where nullopt stands for no
// screen. `name` becomes part of the test's name, so it has to be unique and made of letters and
// digits.
struct ScreenReply {
  const char* name;
  Value reply;
  std::optional<ScreenInfo> expected;
};

class ScreenReplies : public ::testing::TestWithParam<ScreenReply> {};

// Takes Values and not doubles, so that a case can put an integer or a text in any of the four
// places.
Value frame(Value left, Value top, Value width, Value height) {
  return Value::Map{{"left", left}, {"top", top}, {"width", width}, {"height", height}};
}

TEST_P(ScreenReplies, ParsesOrCountsAsNoScreen) {
  VirtualScheduler scheduler;
  Messenger messenger(scheduler);
  // The channel object is a temporary; the handler it sets stays with the messenger and answers
  // the client's call below.
  MethodChannel(messenger.plugins(), "window_size").setMethodCallHandler([](const MethodCall&, MethodResult& r) {
    r.success(GetParam().reply);
  });
  MethodChannelWindowSize client(messenger.app());
  // The outer optional tells whether the future completed, the inner one is its answer. With a
  // single layer, a call that was never answered would look like the answer "no screen".
  std::optional<std::optional<ScreenInfo>> got;
  client.getCurrentScreen().then([&](std::optional<ScreenInfo> s) { got = s; });
  scheduler.runUntilIdle();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, GetParam().expected);
}

// Integers do as well as doubles. Any part that is absent or of the wrong type makes the whole
// reply count as no screen, so a caller never gets one that is partly filled in.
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
    [](const ::testing::TestParamInfo<ScreenReply>& instance) { return instance.param.name; });

TEST(PackageInfoClient, AnswersTheVersionOrFails) {
  VirtualScheduler scheduler;
  Messenger messenger(scheduler);
  Value reply = Value::Map{{"appName", "x"}, {"version", "1.2.3"}, {"buildNumber", "45"}};
  // The handler reads `reply` by reference, so assigning to it below changes the next answer
  // without a new handler.
  MethodChannel(messenger.plugins(), "package_info").setMethodCallHandler([&](const MethodCall& call, MethodResult& r) {
    if (call.method != "getAll") return r.notImplemented();
    r.success(reply);
  });
  MethodChannelPackageInfo client(messenger.app());
  std::string version, error;
  auto ask = [&] {
    // Both results are emptied before each round, so that one left from the round before cannot
    // satisfy the next check.
    version.clear();
    error.clear();
    client.packageInfo().then([&](PackageInfo i) { version = i.version + "." + i.buildNumber; },
                              [&](Error e) { error = e.code; });
    scheduler.runUntilIdle();
  };
  ask();
  EXPECT_EQ(version, "1.2.3.45");
  // The version alone is not enough: the future fails, and does not give a result with gaps in it.
  reply = Value::Map{{"version", "1.2.3"}};
  ask();
  EXPECT_EQ(error, "malformed");
  MethodChannel(messenger.plugins(), "package_info").setMethodCallHandler(nullptr);
  ask();
  EXPECT_EQ(error, "missing-plugin");
}

}  // namespace
}  // namespace mix
