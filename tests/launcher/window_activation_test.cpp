// Raising the window for another program, on virtual time: the log says it
// was raised only once the window system activated the window, and says it
// was refused, with what the platform needs, when that does not come.
#include "launcher/window_activation.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/debug_log.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const QString requester = QStringLiteral(":1.42");
const char* const raised = "Raised at the request of :1.42 on the session bus.";

// The window system as the test plays it: it records what it was asked
// with, and grants the activation (an activation event to the window) only
// when told to.
struct PlayedWindowSystem {
  std::vector<QString> tokens;
  bool grants = false;

  WindowActivation::Request request() {
    return [this](QWidget& window, const QString& token) {
      tokens.push_back(token);
      if (grants) activate(window);
    };
  }
  static void activate(QWidget& window) {
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &event);
  }
};

struct ActivationCase {
  const char* name;
  const char* platform;
  const char* token;
  // What the window system is handed.
  const char* passed;
  // What a refusal says, in part.
  const char* why;
};

void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class WindowActivationTest : public ::testing::TestWithParam<ActivationCase> {
protected:
  VirtualScheduler scheduler;
  LogCapture log;
  PlayedWindowSystem system;
  QWidget window;
};

TEST_P(WindowActivationTest, GrantedIsLoggedAsRaisedAndTheTokenReachesTheWaylandPlatformOnly) {
  const ActivationCase& c = GetParam();
  WindowActivation activation(scheduler, QString::fromLatin1(c.platform), system.request());
  activation.setWindow(&window);
  system.grants = true;
  activation.raise(requester, QString::fromLatin1(c.token));
  EXPECT_THAT(system.tokens, ElementsAre(QString::fromLatin1(c.passed)));
  EXPECT_THAT(log.lines(), ElementsAre(raised));
  // No refusal follows.
  scheduler.advanceBy(10s);
  EXPECT_THAT(log.lines(), ElementsAre(raised));
}

TEST_P(WindowActivationTest, NoActivationWithinTheWaitIsLoggedAsRefusedWithWhatThePlatformNeeds) {
  const ActivationCase& c = GetParam();
  WindowActivation activation(scheduler, QString::fromLatin1(c.platform), system.request());
  activation.setWindow(&window);
  activation.raise(requester, QString::fromLatin1(c.token));
  scheduler.advanceBy(WindowActivation::activationWait - 1ms);
  EXPECT_THAT(log.lines(), IsEmpty()) << "nothing is claimed before the window system has had its time";
  scheduler.advanceBy(1ms);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_THAT(log.lines()[0], HasSubstr("Asked by :1.42 on the session bus to raise the window, but it was not "
                                        "activated within 2 s"));
  EXPECT_THAT(log.lines()[0], HasSubstr(c.why));
  EXPECT_THAT(log.lines()[0], ::testing::Not(HasSubstr("Raised at")));
}

TEST_P(WindowActivationTest, AnActivationThatComesLateWithinTheWaitIsLoggedAsRaisedOnce) {
  const ActivationCase& c = GetParam();
  WindowActivation activation(scheduler, QString::fromLatin1(c.platform), system.request());
  activation.setWindow(&window);
  activation.raise(requester, QString::fromLatin1(c.token));
  scheduler.advanceBy(1s);
  PlayedWindowSystem::activate(window);
  scheduler.advanceBy(10s);
  EXPECT_THAT(log.lines(), ElementsAre(raised));
  // A later activation of the user's own is no answer to anyone: not logged.
  PlayedWindowSystem::activate(window);
  EXPECT_THAT(log.lines(), ElementsAre(raised));
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, WindowActivationTest,
    ::testing::Values(
        ActivationCase{"waylandWithAToken", "wayland", "token-1", "token-1", "did not accept the activation token"},
        ActivationCase{"waylandWithout", "wayland", "", "", "only with the asking program's activation token, and none came"},
        // Qt reads X11's startup id only at start-up: the window manager decides.
        ActivationCase{"x11WithAStartupId", "xcb", "launcher-1_TIME42", "", "the window system keeps the focus"},
        ActivationCase{"x11Without", "xcb", "", "", "the window system keeps the focus"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// An active window is raised already: that is logged at once.
TEST(WindowActivation, AnActiveWindowIsRaisedAtOnce) {
  VirtualScheduler scheduler;
  LogCapture log;
  PlayedWindowSystem system;
  QWidget window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  WindowActivation activation(scheduler, QStringLiteral("wayland"), system.request());
  activation.setWindow(&window);
  activation.raise(requester, QString());
  EXPECT_THAT(log.lines(), ElementsAre(raised));
}

// Qt's Wayland platform takes the token for the next activation from
// XDG_ACTIVATION_TOKEN (and unsets it once used); none given, none is set.
TEST(WindowActivation, QtsWayIsHandedTheTokenWhereItsWaylandPlatformReadsIt) {
  const QByteArray saved = qgetenv("XDG_ACTIVATION_TOKEN");
  QWidget window;
  for (const auto& [token, expected] : {std::pair{"wl-token-9", "wl-token-9"}, std::pair{"", ""}}) {
    qunsetenv("XDG_ACTIVATION_TOKEN");
    WindowActivation::askWindowSystem(window, QString::fromLatin1(token));
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN").toStdString(), expected);
    EXPECT_TRUE(window.isVisible());
  }
  if (saved.isNull()) qunsetenv("XDG_ACTIVATION_TOKEN");
  else qputenv("XDG_ACTIVATION_TOKEN", saved);
}

TEST(WindowActivation, BeforeTheWindowIsMadeNothingIsAskedAndTheLogSaysSo) {
  VirtualScheduler scheduler;
  LogCapture log;
  PlayedWindowSystem system;
  WindowActivation activation(scheduler, QStringLiteral("wayland"), system.request());
  activation.raise(requester, QStringLiteral("token"));
  scheduler.advanceBy(10s);
  EXPECT_THAT(system.tokens, IsEmpty());
  EXPECT_THAT(log.lines(), ElementsAre("Asked by :1.42 on the session bus to raise the window before there is one."));
}

}  // namespace
}  // namespace mix
