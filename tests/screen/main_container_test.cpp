// The root screen: fitting into the window, the dimmed lock, the error box
// and the window title, each following its own stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/views/app/link_diagnostics_line.h"
#include "app_core/views/app_fonts.h"
#include "app_core/views/main/channel/channel.h"
#include "app_core/views/main/channel/dial_area.h"
#include "app_core/views/main/master/master.h"
#include "app_core/views/shared/app_dial.h"
#include "app_core/views/shared/app_image_button.h"
#include "app_core/views/shared/app_image_toggle_button.h"
#include "app_core/views/shared/float_text.h"
#include "app_core/views/shared/tap_surface.h"
#include "screen/screen_pictures.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- fitting ---------------------------------------------------------------

struct FitCase {
  const char* name;
  Target target;
  QSize window;
  // The smaller of the two ratios of window to design, so that the whole design fits. The p614
  // design is 416 by 177: a window of 1000 by 354 would allow 2.40 across but 2.0 down, so k is
  // 2.0.
  qreal k;
  // Half of what the scaled design leaves free on each axis. In a window of 2000 by 531 at scale 3
  // the design is 1248 wide, so the corner lands at (2000 - 1248) / 2 = 376.
  QPoint topLeft;  // where the design area's corner lands
};

class Fitting : public test::ScreenTest, public ::testing::WithParamInterface<FitCase> {};

// The resize comes after show(), so the scale has to follow the window and not be worked out just
// once at start-up.
TEST_P(Fitting, ScalesAboutTheCentreWithEqualBands) {
  const FitCase& c = GetParam();
  show(c.target);
  view->resize(c.window);
  const QSizeF design = screen().designSize();
  EXPECT_DOUBLE_EQ(view->transform().m11(), c.k);
  EXPECT_DOUBLE_EQ(view->transform().m22(), c.k);
  const QPoint topLeft = view->mapFromScene(QPointF(0, 0));
  const QPoint bottomRight = view->mapFromScene(QPointF(design.width(), design.height()));
  EXPECT_EQ(topLeft, c.topLeft);
  // Equal bands: what is left on the right and below mirrors the top-left.
  EXPECT_NEAR(c.window.width() - bottomRight.x(), topLeft.x(), 1);
  // Pixel positions are whole numbers, so an odd remainder cannot be split evenly. At 416 by 200
  // and scale 1, 23 rows are left: 11 above and 200 - 188 = 12 below, which the tolerance of 1
  // admits.
  EXPECT_NEAR(c.window.height() - bottomRight.y(), topLeft.y(), 1);
  // The mixer is laid out at the design size whatever the window.
  EXPECT_EQ(screen().size(), design);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Fitting,
    ::testing::Values(FitCase{"ExactlyTwiceWithoutBands", Target::p614, {832, 354}, 2.0, {0, 0}},
                      FitCase{"WiderLeavesBandsLeftAndRight", Target::p614, {1000, 354}, 2.0, {84, 0}},
                      FitCase{"TallerLeavesBandsAboveAndBelow", Target::p614, {832, 500}, 2.0, {0, 73}},
                      FitCase{"TheLauncherWindowOf382", Target::p614, {832, 382}, 2.0, {0, 14}},
                      FitCase{"SmallerScalesDown", Target::p614, {416, 200}, 1.0, {0, 11}},
                      FitCase{"HeightDecidesWhenWide", Target::p614, {2000, 531}, 3.0, {376, 0}},
                      FitCase{"Kr9DesignHeight", Target::p615, {832, 562}, 2.0, {0, 0}},
                      FitCase{"Kr9WiderWindow", Target::p615, {1040, 562}, 2.0, {104, 0}}),
    [](const ::testing::TestParamInfo<FitCase>& instance) { return instance.param.name; });

// ---- connection states -----------------------------------------------------

class ConnectionStates : public test::ScreenTest {
protected:
  bool errorShown() { return !screen().errorBoxRect().isNull(); }
};

TEST_F(ConnectionStates, NoInterfaceDimsLocksAndTitlesDisconnected) {
  show();
  EXPECT_TRUE(screen().disabled());
  EXPECT_DOUBLE_EQ(screen().mixerOpacity(), 0.5);
  EXPECT_FALSE(errorShown());
  // Each() also holds for an empty list, so this line first makes sure that a title was set at
  // all. The next check covers the whole history of titles: not even the first may lack the
  // suffix.
  EXPECT_THAT(facilities.titles(), ::testing::Not(IsEmpty()));
  EXPECT_THAT(facilities.titles(), ::testing::Each(std::string("OSTREL KR-7 Mix Control (Disconnected)")));
}

TEST_F(ConnectionStates, HandshakeStillRunningStaysDimmedWithoutABox) {
  attachDevice();
  // Set before show(), because the handshake runs as the screen first settles. Without the dump it
  // cannot complete, and the link stays between connected and initialised: no failure to report,
  // yet nothing to operate.
  fake.device->answersDump = false;
  show();
  EXPECT_TRUE(screen().disabled());
  EXPECT_FALSE(errorShown());
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control (Disconnected)");
}

TEST_F(ConnectionStates, ConnectionFailedShowsTheTargetsErrorText) {
  attachDevice();
  fake.refuseConnect = {fake.deviceInput};
  show();
  EXPECT_TRUE(screen().disabled());
  EXPECT_EQ(screen().errorMessage(),
            QStringLiteral("Connection Error\n\nTo resolve:\n  1. Close both the DAW and OSTREL KR-7 Mix Control.\n"
                           "  2. Restart OSTREL KR-7 Mix Control.\n  3. Restart the DAW."));
  // Centred on the whole design area.
  EXPECT_EQ(screen().errorBoxRect().center(), QRectF(QPointF(0, 0), screen().designSize()).center());
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control (Disconnected)");
}

TEST_F(ConnectionStates, Kr9ErrorTextNamesTheKr9) {
  attachDevice(Target::p615);
  fake.refuseConnect = {fake.deviceInput};
  show(Target::p615);
  EXPECT_TRUE(screen().errorMessage().contains(QStringLiteral("  2. Restart OSTREL KR-9 Mix Control.")));
}

TEST_F(ConnectionStates, TheBoxGoesWithTheFailureButTheDimmingWaitsForTheHandshake) {
  attachDevice();
  fake.refuseConnect = {fake.deviceInput};
  fake.device->answersDump = false;
  show();
  ASSERT_TRUE(errorShown());
  // The next search connects, but the handshake does not finish.
  fake.refuseConnect.clear();
  fake.plugIn();
  scheduler.advanceBy(600ms);
  // The box follows the connection status and the lock follows initialisation, so the two need not
  // change together.
  EXPECT_FALSE(errorShown());
  EXPECT_TRUE(screen().disabled());
}

TEST_F(ConnectionStates, InitialisedEnablesTheMixerAndDropsTheSuffix) {
  attachDevice();
  show();
  EXPECT_FALSE(screen().disabled());
  EXPECT_FALSE(errorShown());
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control");
  // Lost again: dimmed, locked and disconnected once more.
  fake.unplug();
  // Longer than the half second or so that passes between unplugging and the start of the dimming,
  // plus the fade itself.
  scheduler.advanceBy(600ms);
  EXPECT_TRUE(screen().disabled());
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control (Disconnected)");
}

TEST_F(ConnectionStates, TheDimmingFadesOverFiftyMilliseconds) {
  attachDevice();
  show();
  // The handshake completed within the first settle; the fade has begun.
  EXPECT_NEAR(screen().mixerOpacity(), 0.5, 0.01);
  scheduler.advanceBy(20ms);
  EXPECT_NEAR(screen().mixerOpacity(), 0.7, 0.01);
  scheduler.advanceBy(20ms);
  EXPECT_NEAR(screen().mixerOpacity(), 0.9, 0.01);
  scheduler.advanceBy(20ms);
  EXPECT_DOUBLE_EQ(screen().mixerOpacity(), 1.0);
  fake.unplug();
  scheduler.advanceBy(500ms);
  // Some way into the fade out. Just the bounds are checked, because the moment at which the fade
  // began is not pinned down to the millisecond here.
  scheduler.advanceBy(25ms);
  EXPECT_LT(screen().mixerOpacity(), 1.0);
  EXPECT_GT(screen().mixerOpacity(), 0.5);
  scheduler.advanceBy(50ms);
  EXPECT_DOUBLE_EQ(screen().mixerOpacity(), 0.5);
}

// ---- the diagnostics line ---------------------------------------------------

TEST_F(ConnectionStates, TheLineSaysWhyAcrossTheMiddleWhileDimmed) {
  fake.reportServices("none", "permissionDenied", "noServer", "audio");
  show();
  EXPECT_TRUE(screen().disabled());
  EXPECT_EQ(screen().diagnosticsText(),
            QStringLiteral("No permission to open /dev/snd/seq: add your user to the group \"audio\"."));
  const QRectF band = screen().diagnosticsRect();
  const QRectF design(QPointF(0, 0), screen().designSize());
  EXPECT_EQ(band.center(), design.center());
  EXPECT_EQ(band.width(), design.width());
  EXPECT_FALSE(errorShown());
  // Plugging the interface in withdraws the line with the search that finds it.
  fake.reportServices("alsa", "ready", "unknown");
  attachDevice();
  fake.notify(1);
  scheduler.advanceBy(600ms);
  EXPECT_FALSE(screen().disabled());
  EXPECT_TRUE(screen().diagnosticsText().isEmpty());
  EXPECT_TRUE(screen().diagnosticsRect().isNull());
}

TEST_F(ConnectionStates, TheErrorBoxHidesTheLine) {
  attachDevice();
  fake.refuseConnect = {fake.deviceInput};
  fake.reportServices("alsa", "ready", "unknown");
  show();
  ASSERT_TRUE(errorShown());
  // Unplugged after the failure: the status stays failed, so the box stays,
  // and the search's reason waits underneath it.
  fake.unplug();
  // The one port listed now is not a KR-7, so the search finds ports but no match.
  fake.inputs = fake.outputs = {{"Midi Through Port-0", "14:0"}};
  fake.notify(1);
  scheduler.advanceBy(600ms);
  EXPECT_TRUE(errorShown());
  EXPECT_EQ(screen().diagnosticsText(), QStringLiteral("MIDI ports found, but none is a KR-7."));
  // The text and its rectangle are asked separately: the reason is kept up to date behind the box,
  // and the null rectangle shows that it is not drawn.
  EXPECT_TRUE(screen().diagnosticsRect().isNull());
}

class DiagnosticsLine : public test::ScreenTest {};

// The line is built alone, without the screen. It shows when three conditions hold at once: a text
// that is not empty, no cover and no live mixer. Each is broken in turn while the other two hold.
// Texts come through a stream and need settle() before they count, whereas the two setters act at
// once.
TEST_F(DiagnosticsLine, ShownOnlyWithATextNeitherCoveredNorLive) {
  ReplayingSubject<std::string> texts{std::string()};
  LinkDiagnosticsLine line(texts.stream(), nullptr);
  settle();
  EXPECT_FALSE(line.shown());
  texts.add("Something to say.");
  settle();
  EXPECT_TRUE(line.shown());
  line.setCovered(true);
  EXPECT_FALSE(line.shown());
  line.setCovered(false);
  EXPECT_TRUE(line.shown());
  // A source that has not withdrawn its text yet once the mixer is live is
  // out of date.
  line.setMixerLive(true);
  EXPECT_FALSE(line.shown());
  line.setMixerLive(false);
  texts.add("");
  settle();
  EXPECT_FALSE(line.shown());
}

TEST_F(DiagnosticsLine, ALongTextShrinksToTheWidthDownToAFloor) {
  const QString text = QStringLiteral("No permission to open /dev/snd/seq: add your user to the group \"audio\".");
  const qreal natural = appTextWidth(text, LinkDiagnosticsLine::fontSize);
  EXPECT_EQ(LinkDiagnosticsLine::fittedFontSize(text, natural + 1), LinkDiagnosticsLine::fontSize);
  const qreal shrunk = LinkDiagnosticsLine::fittedFontSize(text, natural * 0.9);
  EXPECT_NEAR(appTextWidth(text, shrunk), natural * 0.9, 0.5);
  // A quarter of the width would call for about a quarter of the size. The size stops at the floor
  // instead, and the text may then be wider than the room given.
  EXPECT_EQ(LinkDiagnosticsLine::fittedFontSize(text, natural / 4), LinkDiagnosticsLine::minimumFontSize);
}

// ---- the lock --------------------------------------------------------------

class LockedMixer : public test::ScreenTest {
protected:
  // The pointer is handled by the child inside the float text, so presses and moves are sent to it
  // and not to the dial.
  QGraphicsItem* knob(AppDial* dial) { return dial->floatText()->child(); }
  static QPointF knobCentre() { return {8.25, 13}; }
  // Parameter changes other than the keep-alive.
  static std::vector<std::vector<int>> settingChanges(const std::vector<std::vector<int>>& sent) {
    // The length is tested first so that m[4] and m[5] exist. A message that starts F0 52 00 00 31
    // 01 is kept; with 0x0B in place of the 01 it is the keep-alive, which would upset the checks
    // that nothing was sent.
    std::vector<std::vector<int>> out;
    for (const auto& m : sent)
      if (m.size() > 5 && m[4] == 0x31 && m[5] != 0x0B) out.push_back(m);
    return out;
  }
};

TEST_F(LockedMixer, NothingReactsWhileDimmed) {
  attachDevice();
  fake.device->answersDump = false;  // connected, never initialised
  show();
  ASSERT_TRUE(screen().disabled());
  // Drops what the connection itself sent, so that the check below sees just what follows the
  // gestures.
  takeSent();
  AppDial* level = mixer().channels()[0]->dialArea()->levelDial();
  doubleClick(knob(level), knobCentre());
  dragUp(knob(level), knobCentre(), 10);
  auto* selector = mixer().master()->selector();
  click(selector->segment(1), QPointF(25, 8));
  click(mixer().master()->loopbackButton(), QPointF(25, 8));
  scheduler.advanceBy(2s);
  EXPECT_THAT(settingChanges(takeSent()), IsEmpty());
  EXPECT_FALSE(level->floatTextVisible());
  EXPECT_EQ(level->params().value, 0);
}

TEST_F(LockedMixer, LosingTheLinkEndsADragInProgress) {
  attachDevice();
  show();
  ASSERT_FALSE(screen().disabled());
  AppDial* level = mixer().channels()[0]->dialArea()->levelDial();
  press(knob(level), knobCentre());
  // The move has to exceed the slop, or the press does not become a drag and no value is sent.
  move(knob(level), knobCentre() - QPointF(0, slop + 5));
  ASSERT_THAT(settingChanges(takeSent()), ElementsAre(ElementsAre(0xF0, 0x52, 0x00, 0x00, 0x31, 0x01, 0x00, 6, 0xF7)));
  ASSERT_TRUE(level->floatText()->params().visible);
  fake.unplug();
  // To the very millisecond at which the mixer is locked.
  for (int ms = 0; ms < 1000 && !screen().disabled(); ++ms) scheduler.advanceBy(1ms);
  // The loop also ends after 1000 steps without a lock, and the timing below would then mean
  // nothing.
  ASSERT_TRUE(screen().disabled());
  // The lock took the pointer from the knob: the drag ended there, as by a
  // release, and the label goes a second later.
  scheduler.advanceBy(999ms);
  // Because the lock's millisecond is known, 999 ms and then 1 more enclose the label's second
  // exactly. A drag that was still held would keep the label up longer.
  EXPECT_TRUE(level->floatText()->params().visible);
  scheduler.advanceBy(1ms);
  EXPECT_FALSE(level->floatText()->params().visible);
  move(knob(level), knobCentre() - QPointF(0, 20));
  release(knob(level), knobCentre() - QPointF(0, 20));
  settle();
  // Nothing stored either: the dial still shows the value of the first move.
  EXPECT_EQ(level->params().value, 6);
  EXPECT_FALSE(level->floatText()->params().visible);
}

TEST_F(LockedMixer, LosingTheLinkWhileAButtonIsHeldFadesItsHighlight) {
  attachDevice();
  show();
  AppImageButton* loopback = mixer().master()->loopbackButton();
  const QPointF inside(4, 8);
  const QColor grey(0x89, 0x89, 0x89);
  ASSERT_FALSE(loopback->params().isOn);
  press(loopback, QPointF(25, 8));
  ASSERT_TRUE(loopback->highlighted());
  EXPECT_FALSE(test::screen::colorNear(test::screen::pixelAt(picture(), loopback->mapToScene(inside), scale), grey))
      << "the highlight lightens the surface";
  takeSent();
  fake.unplug();
  scheduler.advanceBy(600ms);
  ASSERT_TRUE(screen().disabled());
  // The highlight fades by one of Qt's own animations, which run on real time and not on the
  // scheduler, so it has to be ended by hand before the picture is taken.
  test::screen::finishAnimations(*view->scene());
  EXPECT_FALSE(loopback->highlighted());
  // The surface's own grey, at half opacity over black.
  const QColor dimmed(0x44, 0x44, 0x44);
  EXPECT_TRUE(test::screen::colorNear(test::screen::pixelAt(picture(), loopback->mapToScene(inside), scale), dimmed));
  release(loopback, QPointF(25, 8));
  settle();
  EXPECT_THAT(settingChanges(takeSent()), IsEmpty()) << "the late release is no tap";
}

}  // namespace
}  // namespace mix
