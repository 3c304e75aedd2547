/*
 * Checks the requests that size and place the desktop window, and the order in which the app
 * starts. A scripted window facility writes down each request and answers the screen query, so a
 * test can compare the exact sequence. The sizing tests call App::setDesktopWindowSize directly;
 * the startup tests go through App::run and use callbacks to see when the UI starts. Both make a
 * virtual scheduler first and run it until idle where they wait for a future. The last tests read
 * the app's target and the texts and port words that belong to it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app_core/providers/app_target.h"
#include "app_core/views/app/app.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

// Records every request in order; answers the screen query with `screen`.
class RecordingWindowSize : public WindowSizeFacility {
public:
  // There are two ways to have no screen: an empty s is an answer that says so, and fail makes the
  // query itself end in an error.
  explicit RecordingWindowSize(std::optional<ScreenInfo> s, bool fail = false) : screen(s), failQuery(fail) {}

  Future<std::optional<ScreenInfo>> getCurrentScreen() override {
    // Noted before the outcome is chosen, so a failed query shows in the list as well.
    requests.push_back("screen?");
    if (failQuery) return Future<std::optional<ScreenInfo>>::failed(Error("channel-error", "no screen"));
    return Future<std::optional<ScreenInfo>>::value(screen);
  }
  void setWindowMinSize(double w, double h) override { requests.push_back("min " + num(w) + " " + num(h)); }
  void setWindowMaxSize(double w, double h) override { requests.push_back("max " + num(w) + " " + num(h)); }
  void setWindowFrame(double l, double t, double w, double h) override {
    requests.push_back("frame " + num(l) + " " + num(t) + " " + num(w) + " " + num(h));
  }
  void setWindowTitle(const std::string& title) override { requests.push_back("title " + title); }

  // %g leaves out trailing zeros, so 832.0 reads "832" and 477.5 keeps its half. It gives six
  // significant digits, enough for the longest value here, 1513.5.
  static std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
  }

  std::optional<ScreenInfo> screen;
  bool failQuery;
  std::vector<std::string> requests;
};

struct SizingCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  Platform platform;
  // Empty when the platform reports no screen; the frame request is then missing from the expected
  // list.
  std::optional<ScreenInfo> screen;
  std::vector<std::string> expected;
  // Last and with a default, so that only the KR-9 cases need to name a target.
  Target target = Target::p614;
};

// gtest finds this by argument lookup and prints the case's name when a test fails, instead of the
// bytes of the struct.
void PrintTo(const SizingCase& c, std::ostream* os) { *os << c.name; }

class WindowSizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P(WindowSizing, SendsMinimumMaximumAndFrameInOrder) {
  VirtualScheduler scheduler;
  RecordingWindowSize facility(GetParam().screen);
  bool done = false;
  // The flag is set when the returned future completes, so a sizing that never finishes fails even
  // if its requests look right.
  App::setDesktopWindowSize(GetParam().platform, facility, GetParam().target).then([&](Unit) { done = true; });
  scheduler.runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_EQ(facility.requests, GetParam().expected);
}

// The scale comes first here but last in ScreenInfo. With no size or place given, the screen is a
// point at the origin and the frame starts at minus half the window, as in -416 -191 for 832 by
// 382.
ScreenInfo screen(double scale, double w = 0, double h = 0, double left = 0, double top = 0) {
  return ScreenInfo{left, top, w, h, scale};
}

// Minimum and maximum are equal, which fixes the window's size. On Windows it grows with the
// ratio: 1.25 turns 832 by 382 into 1040 by 477.5. On macOS ratios 1 and 2 give the same size and
// 3 gives one and a half times as much. The frame starts at the screen's corner plus half the
// space left over: 1080 + (1440 - 573) / 2 is 1513.5 in the last case. The KR-9's height is twice
// its design height, 2 x 295 = 590.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, WindowSizing,
    ::testing::Values(
        SizingCase{"macOS_1", Platform::macOS, screen(1.0), {"screen?", "min 832 382", "max 832 382", "frame -416 -191 832 382"}},
        SizingCase{"macOS_2", Platform::macOS, screen(2.0), {"screen?", "min 832 382", "max 832 382", "frame -416 -191 832 382"}},
        SizingCase{"macOS_3", Platform::macOS, screen(3.0), {"screen?", "min 1248 573", "max 1248 573", "frame -624 -286.5 1248 573"}},
        SizingCase{"windows_1", Platform::windows, screen(1.0), {"screen?", "min 832 382", "max 832 382", "frame -416 -191 832 382"}},
        SizingCase{"windows_1_25", Platform::windows, screen(1.25), {"screen?", "min 1040 477.5", "max 1040 477.5", "frame -520 -238.75 1040 477.5"}},
        SizingCase{"windows_1_5", Platform::windows, screen(1.5), {"screen?", "min 1248 573", "max 1248 573", "frame -624 -286.5 1248 573"}},
        // Linux: Qt scales the logical pixels by the device pixel ratio
        // itself, so the window has one logical size at every ratio; the
        // screen's own logical frame centres it.
        SizingCase{"linux_1", Platform::linuxOS, screen(1.0, 1920, 1080), {"screen?", "min 832 382", "max 832 382", "frame 544 349 832 382"}},
        SizingCase{"linux_1_25", Platform::linuxOS, screen(1.25, 1536, 864), {"screen?", "min 832 382", "max 832 382", "frame 352 241 832 382"}},
        SizingCase{"linux_1_5", Platform::linuxOS, screen(1.5, 1280, 720), {"screen?", "min 832 382", "max 832 382", "frame 224 169 832 382"}},
        SizingCase{"linux_2", Platform::linuxOS, screen(2.0, 1920, 1080), {"screen?", "min 832 382", "max 832 382", "frame 544 349 832 382"}},
        SizingCase{"linux_3", Platform::linuxOS, screen(3.0, 1280, 720), {"screen?", "min 832 382", "max 832 382", "frame 224 169 832 382"}},
        // The KR-9: its own design height, 281 + 14, at the same scale, so
        // both models draw their strips alike.
        SizingCase{"kr9_linux_1", Platform::linuxOS, screen(1.0, 1920, 1080), {"screen?", "min 832 590", "max 832 590", "frame 544 245 832 590"}, Target::p615},
        SizingCase{"kr9_linux_1_25", Platform::linuxOS, screen(1.25, 1536, 864), {"screen?", "min 832 590", "max 832 590", "frame 352 137 832 590"}, Target::p615},
        SizingCase{"kr9_linux_1_5", Platform::linuxOS, screen(1.5, 1280, 720), {"screen?", "min 832 590", "max 832 590", "frame 224 65 832 590"}, Target::p615},
        SizingCase{"kr9_linux_2", Platform::linuxOS, screen(2.0, 1920, 1080), {"screen?", "min 832 590", "max 832 590", "frame 544 245 832 590"}, Target::p615},
        SizingCase{"kr9_linux_3", Platform::linuxOS, screen(3.0, 1280, 720), {"screen?", "min 832 590", "max 832 590", "frame 224 65 832 590"}, Target::p615},
        SizingCase{"kr9_macOS_2", Platform::macOS, screen(2.0), {"screen?", "min 832 590", "max 832 590", "frame -416 -295 832 590"}, Target::p615},
        SizingCase{"kr9_noScreen_linux", Platform::linuxOS, std::nullopt, {"screen?", "min 832 590", "max 832 590"}, Target::p615},
        // No screen: still fixed-size, but no place to centre on; the window
        // manager places the window.
        SizingCase{"noScreen_macOS", Platform::macOS, std::nullopt, {"screen?", "min 832 382", "max 832 382"}},
        SizingCase{"noScreen_windows", Platform::windows, std::nullopt, {"screen?", "min 832 382", "max 832 382"}},
        SizingCase{"noScreen_linux", Platform::linuxOS, std::nullopt, {"screen?", "min 832 382", "max 832 382"}},
        // A screen away from the origin: centred on its own frame, (1440 + 960, 540).
        SizingCase{"screenRightOfTheFirst", Platform::macOS, screen(1.0, 1920, 1080, 1440, 0),
                   {"screen?", "min 832 382", "max 832 382", "frame 1984 349 832 382"}},
        SizingCase{"screenLeftOfAndAboveTheFirst", Platform::linuxOS, screen(1.0, 1280, 800, -1280, -200),
                   {"screen?", "min 832 382", "max 832 382", "frame -1056 9 832 382"}},
        SizingCase{"scaledScreenBelowTheFirst", Platform::windows, screen(1.5, 2560, 1440, 0, 1080),
                   {"screen?", "min 1248 573", "max 1248 573", "frame 656 1513.5 1248 573"}}),
    [](const auto& instance) { return std::string(instance.param.name); });

// An error from the query must not reach the caller: the future still completes with a value, and
// the window gets its fixed size but no frame. This can share the suite's name because the cases
// above run as WorkedValues/WindowSizing.
TEST(WindowSizing, AFailedScreenQueryIsTakenAsNoScreen) {
  VirtualScheduler scheduler;
  RecordingWindowSize facility(std::nullopt, /*fail=*/true);
  bool done = false;
  App::setDesktopWindowSize(Platform::macOS, facility).then([&](Unit) { done = true; });
  scheduler.runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_THAT(facility.requests, ::testing::ElementsAre("screen?", "min 832 382", "max 832 382"));
}

// sizesWindow tells whether App::run is expected to size the window on that platform before it
// starts the UI.
struct RunCase {
  Platform platform;
  bool sizesWindow;
};

class StartupSequence : public ::testing::TestWithParam<RunCase> {};

TEST_P(StartupSequence, BindingsThenSizingThenContainerThenUi) {
  VirtualScheduler scheduler;
  RecordingWindowSize facility(screen(1.0, 1920, 1080));
  std::vector<std::string> order;
  // Takes the container over from the startUi callback so that it can be read after the run.
  // Declared after the scheduler, it is destroyed before it.
  std::unique_ptr<Container> kept;
  App::Environment env;
  env.platform = GetParam().platform;
  env.windowSize = &facility;
  env.initializeBindings = [&] { order.push_back("bindings"); };
  env.startUi = [&](std::unique_ptr<Container> c) {
    // The number of requests at this moment shows whether the UI waited: 4 stands for the screen
    // query, minimum, maximum and frame. A UI started too early would report fewer.
    order.push_back("ui after " + std::to_string(facility.requests.size()) + " window requests");
    kept = std::move(c);
  };
  App::run(env);
  scheduler.runUntilIdle();
  const std::string expectedUi = GetParam().sizesWindow ? "ui after 4 window requests" : "ui after 0 window requests";
  EXPECT_THAT(order, ::testing::ElementsAre("bindings", expectedUi));
  ASSERT_TRUE(kept);
  // The environment's target was left at its default, and the container handed to the UI serves
  // that same model.
  EXPECT_EQ(kept->read(appTargetProvider), Target::p614);
}

INSTANTIATE_TEST_SUITE_P(Platforms, StartupSequence,
                         ::testing::Values(RunCase{Platform::macOS, true}, RunCase{Platform::windows, true},
                                           RunCase{Platform::linuxOS, true}, RunCase{Platform::fuchsia, false},
                                           RunCase{Platform::android, false}));

// The model the command line chose sizes the window before the UI starts.
TEST(StartupSequence, TheWindowIsSizedForTheModelServed) {
  VirtualScheduler scheduler;
  // On Linux the ratio of 3 doesn't enlarge the window, so it is centred at (1280 - 832) / 2 = 224
  // and (720 - 590) / 2 = 65.
  RecordingWindowSize facility(screen(3.0, 1280, 720));
  App::Environment env;
  env.platform = Platform::linuxOS;
  env.windowSize = &facility;
  env.target = Target::p615;
  // The container is dropped at once, since this test looks only at the window requests.
  env.startUi = [](std::unique_ptr<Container>) {};
  App::run(env);
  scheduler.runUntilIdle();
  EXPECT_THAT(facility.requests, ::testing::ElementsAre("screen?", "min 832 590", "max 832 590", "frame 224 65 832 590"));
}

TEST(StartupSequence, OtherPlatformsStartTheUiAtOnceWithoutWindowRequests) {
  VirtualScheduler scheduler;
  RecordingWindowSize facility(std::nullopt);
  bool started = false;
  App::Environment env;
  env.platform = Platform::fuchsia;
  env.windowSize = &facility;
  env.startUi = [&](std::unique_ptr<Container>) { started = true; };
  App::run(env);
  // The scheduler is never run here, so the UI must have started inside App::run itself and not in
  // a task queued for later.
  EXPECT_TRUE(started);
  EXPECT_TRUE(facility.requests.empty());
}

TEST(AppTarget, YieldsP614ThroughTheDefaultAndThroughTheOverride) {
  // No override is given, so the value read is the provider's own default.
  Container plain;
  EXPECT_EQ(plain.read(appTargetProvider), Target::p614);
  Container overridden({overrideWithValue(appTargetProvider, Target::p614)});
  EXPECT_EQ(overridden.read(appTargetProvider), Target::p614);
}

TEST(AppTarget, MembersFieldsAndTextForms) {
  EXPECT_EQ(toString(Target::p614), "Target.p614");
  EXPECT_EQ(toString(Target::p615), "Target.p615");
  EXPECT_EQ(channelCount(Target::p614), 2);
  EXPECT_EQ(channelCount(Target::p615), 4);
  EXPECT_EQ(displayName(Target::p614), "OSTREL KR-7 Mix Control");
  EXPECT_EQ(displayName(Target::p615), "OSTREL KR-9 Mix Control");
  EXPECT_EQ(modelName(Target::p614), "KR-7");
  EXPECT_EQ(modelName(Target::p615), "KR-9");
  EXPECT_EQ(index(Target::p615), 1);
  const std::vector<std::string> in = {"Reserved Port", "Mix Control", "MIDIIN2", "MIDI 2"};
  const std::vector<std::string> out = {"Reserved Port", "Mix Control", "MIDIOUT2", "MIDI 2"};
  // Both models look for their ports by the same words, and the comparison covers the order of the
  // words too.
  for (Target t : allTargets()) {
    EXPECT_EQ(inputPortKeywords(t), in);
    EXPECT_EQ(outputPortKeywords(t), out);
  }
}

}  // namespace
}  // namespace mix
