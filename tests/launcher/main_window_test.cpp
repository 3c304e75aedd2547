// The launcher's window as the program opens it: its close keys, typed at
// the window or at a control that takes the keyboard, close it the way the
// window manager's close does and end the event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <QTimer>
#include <memory>

#include "launcher/main_window.h"
#include "runtime/scheduling/qt_scheduler.h"

namespace mix {
namespace {

// A control with the keyboard focus that takes every key press it is given,
// as a dial taking its arrow keys does. Items get the shortcut check as a
// key press too; like any control that is not a text field, it lets the
// window's shortcuts have their keys.
class KeyTaker : public QGraphicsRectItem {
public:
  KeyTaker() : QGraphicsRectItem(0, 0, 10, 10) { setFlag(ItemIsFocusable); }
  // The keys pressed, without the modifier keys pressed on the way.
  QList<int> keys;

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      event->ignore();
      return;
    }
    if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift && event->key() != Qt::Key_Alt &&
        event->key() != Qt::Key_Meta)
      keys.append(event->key());
    event->accept();
  }
};

// Counts the close events the window gets: the shortcut must take the one
// path a window manager's close takes.
class CloseCounter : public QObject {
public:
  int closes = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) ++closes;
    return false;
  }
};

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Scheduler::setCurrent(&scheduler);
    window = std::make_unique<MainWindow>(scheduler);
    window->installEventFilter(&closes);
    // The app shows the window once its first screen is built.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 10000)) << "the window never showed";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    window.reset();
    Scheduler::setCurrent(nullptr);
  }

  // Gives the keyboard to a control in the app's view; returns it.
  KeyTaker* focusAControl() {
    auto* view = qobject_cast<QGraphicsView*>(window->centralWidget());
    if (!view || !view->scene()) return nullptr;
    auto* control = new KeyTaker;
    view->scene()->addItem(control);
    view->setFocus();
    view->scene()->setFocusItem(control);
    return control;
  }

  QtScheduler scheduler;
  CloseCounter closes;
  std::unique_ptr<MainWindow> window;
};

struct CloseKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool atAControl;
};

void PrintTo(const CloseKey& k, std::ostream* os) { *os << k.name; }

class CloseKeys : public MainWindowTest, public ::testing::WithParamInterface<CloseKey> {};

TEST_P(CloseKeys, CloseTheWindowAndEndTheEventLoop) {
  const CloseKey& k = GetParam();
  QWidget* target = window.get();
  KeyTaker* control = nullptr;
  if (k.atAControl) {
    control = focusAControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->hasFocus());
    target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
  }
  // Typed while the loop runs, as the program's own exec() would see it;
  // the loop must end by itself, through closing the last window.
  QTimer::singleShot(0, [&] {
    QTest::keyClick(target, k.key, k.modifiers);
    // Closing is immediate; only the loop's end comes later.
    if (window->isVisible()) QCoreApplication::exit(2);
  });
  bool timedOut = false;
  QTimer::singleShot(10000, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  const int status = QApplication::exec();
  EXPECT_FALSE(timedOut) << k.name << " did not end the event loop";
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closes.closes, 1);
  if (control) {
    EXPECT_TRUE(control->keys.isEmpty()) << "the control got the key as well";
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, CloseKeys,
                         ::testing::Values(CloseKey{"CtrlQ", Qt::Key_Q, Qt::ControlModifier, false},
                                           CloseKey{"CtrlW", Qt::Key_W, Qt::ControlModifier, false},
                                           CloseKey{"CtrlQAtAControl", Qt::Key_Q, Qt::ControlModifier, true},
                                           CloseKey{"CtrlWAtAControl", Qt::Key_W, Qt::ControlModifier, true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Whatever the platform calls Quit and Close closes the window too.
TEST_F(MainWindowTest, ThePlatformsQuitAndCloseKeysAreCloseKeys) {
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
  keys += QKeySequence::keyBindings(QKeySequence::Close);
  ASSERT_FALSE(keys.isEmpty());
  for (const QKeySequence& k : keys) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const int before = closes.closes;
    QTest::keySequence(window.get(), k);
    EXPECT_FALSE(window->isVisible()) << k.toString().toStdString();
    EXPECT_EQ(closes.closes, before + 1) << k.toString().toStdString();
  }
}

// Near misses go to the control with the focus and leave the window open.
TEST_F(MainWindowTest, OtherKeysLeaveTheWindowOpen) {
  KeyTaker* control = focusAControl();
  ASSERT_NE(control, nullptr);
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Q, Qt::NoModifier}, {Qt::Key_W, Qt::NoModifier}, {Qt::Key_E, Qt::ControlModifier},
      {Qt::Key_Escape, Qt::NoModifier}};
  for (const auto& [key, modifiers] : keys) QTest::keyClick(target, key, modifiers);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(closes.closes, 0);
  EXPECT_EQ(control->keys, QList<int>({Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_Escape}));
}

// The fixed-size window names its decorations, maximize and full screen not
// among them, and takes neither state when a title bar or a key asks.
TEST_F(MainWindowTest, OffersNeitherMaximizeNorFullScreenAndKeepsItsSize) {
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "without it the hints below are not applied";
  for (Qt::WindowType shown : {Qt::WindowTitleHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint})
    EXPECT_TRUE(flags.testFlag(shown)) << shown;
  for (Qt::WindowType hidden : {Qt::WindowMaximizeButtonHint, Qt::WindowFullscreenButtonHint})
    EXPECT_FALSE(flags.testFlag(hidden)) << hidden;
  const QSize size = window->size();
  for (Qt::WindowState asked : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
    window->setWindowState(asked);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowState(), Qt::WindowNoState) << asked;
    EXPECT_EQ(window->size(), size) << asked;
  }
}

// Each model's window opens at the size its app asks for on a screen of
// ratio 1, so that nothing moves when the request comes.
TEST(MainWindowSize, EachModelOpensAtItsOwnSize) {
  QtScheduler scheduler;
  Scheduler::setCurrent(&scheduler);
  for (const auto& [target, expected] : {std::pair{Target::p614, QSize(832, 382)}, std::pair{Target::p615, QSize(832, 590)}}) {
    LaunchOptions options;
    options.target = target;
    MainWindow window(scheduler, std::move(options));
    EXPECT_EQ(window.size(), expected) << modelName(target);
    EXPECT_EQ(window.minimumSize(), expected) << modelName(target);
    EXPECT_EQ(window.maximumSize(), expected) << modelName(target);
  }
  Scheduler::setCurrent(nullptr);
}

}  // namespace
}  // namespace mix
