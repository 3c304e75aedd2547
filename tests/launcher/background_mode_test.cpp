// What the window's close means: the program's end with the background mode
// off, as it always was; with it on, the window only hides, and Show brings
// it back. The preferences come from a file of the test's own, as the user's
// would, and change while the window is open. Then the tray icon's tooltip
// and menu over the app's services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/providers/preferences/preference_file.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "app_core/providers/setup/preset_store.h"
#include "app_core/providers/setup/setup_service.h"
#include "launcher/background/background_mode.h"
#include "launcher/background/tray_icon.h"
#include "runtime/container.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/service_graph.h"

namespace mix {
namespace {

using ::testing::ElementsAre;

// A test calls start() with the text of a preference file, then drives `mode` and `window`
// directly. `visible` collects what the mode reports through its callback, in order, so a test can
// check the whole run of shows and hides and not just the last state.
class BackgroundModeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    // The flag belongs to the whole application, not to this test, and the mode changes it, so the
    // old value is kept for TearDown().
    wasQuitting = QApplication::quitOnLastWindowClosed();
  }
  void TearDown() override {
    // The mode was built on the window and attached to the container, so it goes before both. The
    // flag is restored last, when the mode can no longer touch it.
    mode.reset();
    container.reset();
    QApplication::setQuitOnLastWindowClosed(wasQuitting);
  }

  // The window shown with the mode following the preferences in `file`.
  void start(const QByteArray& file) {
    const QString path = root.path() + "/preferences.conf";
    if (!file.isEmpty()) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(file);
    }
    // The path is captured by value because the container keeps the factory after this function
    // has returned. The cast to void keeps the shared pointer's deleter, so the service is still
    // destroyed as its own type.
    container = std::make_unique<Container>(std::vector<Override>{Override{
        &PreferencesService::provider,
        [path](Container&) { return std::static_pointer_cast<void>(std::make_shared<PreferencesService>(path)); }}});
    mode = std::make_unique<BackgroundMode>(window, Target::p614, [this](bool v) { visible.push_back(v); });
    mode->attach(*container);
    // The mode has to know the preferences before the window appears, so pending work is run
    // first; the show then gives `visible` its first entry.
    scheduler.runUntilIdle();
    window.show();
  }
  PreferencesService& preferences() { return container->read(PreferencesService::provider); }

  QTemporaryDir root;
  VirtualScheduler scheduler;
  LogCapture log;
  QWidget window;
  std::unique_ptr<Container> container;
  std::unique_ptr<BackgroundMode> mode;
  std::vector<bool> visible;
  bool wasQuitting = true;
};

TEST_F(BackgroundModeTest, OffByDefaultTheCloseClosesAndEndsTheProgram) {
  start({});
  EXPECT_FALSE(mode->keepsRunning());
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_THAT(visible, ElementsAre(true, false));
}

TEST_F(BackgroundModeTest, OnTheCloseHidesTheWindowAndShowBringsItBack) {
  start("[background]\nkeepRunning=true\n");
  EXPECT_TRUE(mode->keepsRunning());
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed()) << "a dialog closed while hidden must not end the program";
  EXPECT_FALSE(window.close()) << "the close is refused, so nothing counts it as the last window closing";
  EXPECT_FALSE(window.isVisible());
  mode->showWindow();
  EXPECT_TRUE(window.isVisible());
  mode->toggleWindow();
  EXPECT_FALSE(window.isVisible());
  // In order: the show in start(), the refused close, showWindow() and toggleWindow().
  EXPECT_THAT(visible, ElementsAre(true, false, true, false));
  // No tray on the offscreen platform: the mode works without it, and says
  // so once.
  EXPECT_EQ(mode->trayIcon(), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
}

// Qt still calls a minimised window visible, so a toggle that asked isVisible() alone would hide
// it. The first toggle must restore it, and the second, now that it is on screen, hide it.
TEST_F(BackgroundModeTest, AMinimisedWindowIsBroughtBackNotHidden) {
  start("[background]\nkeepRunning=true\n");
  window.showMinimized();
  ASSERT_TRUE(window.isMinimized());
  mode->toggleWindow();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
  mode->toggleWindow();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(BackgroundModeTest, TurnedOffWhileRunningTheCloseEndsTheProgramAgain) {
  start("[background]\nkeepRunning=true\n");
  // A copy with one field changed goes back whole, so the other preferences keep their values.
  Preferences off = preferences().current();
  off.keepRunningInBackground = false;
  preferences().change(off).then([](Unit) {}, [](Error) {});
  scheduler.runUntilIdle();
  EXPECT_FALSE(mode->keepsRunning());
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
  EXPECT_TRUE(window.close());
}

TEST(TrayIconToolTip, SaysTheModelAndTheLink) {
  struct Case {
    Target target;
    bool linked;
    std::string firmware;
    const char* text;
  };
  // The link decides first: the second row knows firmware 1.00 but is not linked, so the version
  // is left out.
  const std::vector<Case> cases{
      {Target::p614, false, "", "KR-7: not connected"},
      {Target::p614, false, "1.00", "KR-7: not connected"},
      {Target::p614, true, "1.00", "KR-7: linked, firmware 1.00"},
      {Target::p615, true, "1.10", "KR-9: linked, firmware 1.10"},
      {Target::p614, true, "", "KR-7: linked, firmware unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrayIcon::toolTipFor(c.target, c.linked, c.firmware).toStdString(), c.text);
}

// The icon's tooltip and menu over the services of the app, with a played
// KR-7 coming and going.
class TrayIconTest : public test::ServiceGraphTest {
protected:
  void SetUp() override {
    // The device is described here but not yet plugged in, so a test begins unlinked. Presets go
    // to a temporary directory, which keeps the user's own out of the menu.
    fake.device = test::FakeInterface::Device{};
    fake.device->firmware = "1.10";
    container = std::make_unique<Container>(
        std::vector<Override>{overrideWithValue(appTargetProvider, Target::p614),
                              overrideWithValue(PresetStore::provider, PresetStore(files.path() + "/presets"))});
  }
  // The menu as it is when the user opens it.
  QMenu& opened(const TrayIcon& tray) {
    // Emitting the signal by hand runs what the tray does on opening, without a popup on screen.
    // The tray hands out its menu as const, while emitting needs a mutable one.
    QMenu& menu = const_cast<QMenu&>(tray.menu());
    emit menu.aboutToShow();
    settle();
    return menu;
  }
  // Looks by object name, since texts change with the state, as the undo entry's does. Just the
  // menu's own actions are searched, not those inside submenus, and a name not found gives
  // nullptr.
  static QAction* item(const QMenu& menu, const char* name) {
    for (QAction* a : menu.actions())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  }

  QTemporaryDir files;
  QWidget window;
};

TEST_F(TrayIconTest, TheTooltipFollowsTheLinkAndTheMenuChecksTheMatchingPreset) {
  using namespace std::chrono_literals;
  // Built before the tray, which uses it, and so destroyed after it. It gets no callback, which is
  // why the test itself calls tray.windowShown() further down.
  BackgroundMode mode(window, Target::p614, {});
  TrayIcon tray(*container, Target::p614, mode);
  settle();
  EXPECT_EQ(tray.toolTip().toStdString(), "KR-7: not connected");
  // This pointer is used again after the menu has been reopened, so the tray must refill the same
  // submenu rather than replace it.
  QMenu* presets = tray.menu().findChild<QMenu*>(QStringLiteral("presets"));
  ASSERT_NE(presets, nullptr);
  EXPECT_FALSE(opened(tray).actions().isEmpty());
  EXPECT_FALSE(presets->isEnabled()) << "nothing to send a preset to";

  fake.plugIn();
  scheduler.advanceBy(1s);
  settle();
  EXPECT_EQ(tray.toolTip().toStdString(), "KR-7: linked, firmware 1.10");
  // Set in the success handler alone, so a failed save stops the test at the assertion below. The
  // preset is taken from the current settings, hence it must come up as the matching one.
  bool stored = false;
  read(SetupService::provider).saveAsPreset(QStringLiteral("live")).then([&](Unit) { stored = true; });
  settle();
  ASSERT_TRUE(stored);
  opened(tray);
  ASSERT_EQ(presets->actions().size(), 1);
  EXPECT_EQ(presets->actions()[0]->text().toStdString(), "live");
  EXPECT_TRUE(presets->actions()[0]->isChecked()) << "the settings are the preset's";

  // Show/Hide moves the window and says what it will do next.
  window.show();
  item(tray.menu(), "showHide")->trigger();
  EXPECT_FALSE(window.isVisible());
  tray.windowShown(false);
  EXPECT_EQ(item(tray.menu(), "showHide")->text().toStdString(), "Show the mixer");
  item(tray.menu(), "showHide")->trigger();
  EXPECT_TRUE(window.isVisible());

  // Undo, named as the window's menu names it, once there is a step.
  EXPECT_FALSE(item(opened(tray), "undo")->isEnabled());
  bool sent = false;
  // Channels count from 0 here and from 1 in the texts: channel 0 is "Channel 1" in the undo
  // entry.
  read(ParameterService::provider).updateChannelSetting(ChannelSetting::streamingLevel, 0, 17).then([&](Unit) {
    sent = true;
  });
  settle();
  ASSERT_TRUE(sent);
  QAction* undo = item(opened(tray), "undo");
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_THAT(undo->text().toStdString(), ::testing::StartsWith("Undo Channel 1 streaming level "));
  // Drops what was sent before, so that the count of 1 below is the undo's message alone.
  fake.sent.clear();
  undo->trigger();
  settle();
  EXPECT_EQ(fake.sent.size(), 1u) << "the level sent back";
  EXPECT_FALSE(item(opened(tray), "undo")->isEnabled());

  fake.unplug();
  scheduler.advanceBy(1s);
  settle();
  EXPECT_EQ(tray.toolTip().toStdString(), "KR-7: not connected");
}

}  // namespace
}  // namespace mix
