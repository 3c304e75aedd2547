// The whole screen through QAccessible: from the window down to the root
// pane, the error box and the diagnostics line as text to read, and the
// meters disabled while the mixer is dimmed.
#include <QAccessible>
#include <QMainWindow>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app_core/views/accessibility/accessibility_events.h"
#include "app_core/views/accessibility/accessible_scene.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;

// Depth first, the first interface below `root` that `match` takes.
QAccessibleInterface* find(QAccessibleInterface* root, const std::function<bool(QAccessibleInterface*)>& match) {
  // A null root gives null, so a lookup that found nothing can be passed straight in. The root
  // itself is never offered to match.
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    // Qt lets child() return null for an index it can't serve, so such an entry is skipped and the
    // search goes on.
    if (!child) continue;
    if (match(child)) return child;
    if (QAccessibleInterface* found = find(child, match)) return found;
  }
  return nullptr;
}

// The whole name must match exactly. The result is null when nothing carries it, so callers assert
// before using it.
QAccessibleInterface* named(QAccessibleInterface* root, const QString& name) {
  return find(root, [&](QAccessibleInterface* i) { return i->text(QAccessible::Name) == name; });
}

class AccessibleScreen : public test::ScreenTest {
protected:
  // The listener goes in before a test calls show(), so that events raised while the screen is
  // being built are recorded too. It captures this fixture, which is why TearDown clears it before
  // anything else is taken down.
  void SetUp() override {
    ScreenTest::SetUp();
    AccessibilityEvents::setListener([this](QAccessibleEvent& e) { heard.emplace_back(e.type(), e.accessibleInterface()); });
  }
  void TearDown() override {
    AccessibilityEvents::setListener({});
    ScreenTest::TearDown();
  }

  // The root pane is the first child of the view's own interface. It is looked up anew on each
  // call and is null while the view has no children.
  QAccessibleInterface* pane() {
    QAccessibleInterface* v = QAccessible::queryAccessibleInterface(view.get());
    return v && v->childCount() > 0 ? v->child(0) : nullptr;
  }

  // Event type and interface address, in order of arrival. The tests only compare these addresses
  // and never follow them, so an entry may outlast the interface it names.
  std::vector<std::pair<QAccessible::Event, QAccessibleInterface*>> heard;
};

TEST_F(AccessibleScreen, TheWindowLeadsToTheRootPane) {
  show();
  QMainWindow window;
  window.setWindowTitle(QString::fromStdString(facilities.title()));
  // Kept as a plain pointer because view is empty after the release() below, and the pane still
  // has to be compared with this view's container.
  AppView* shown = view.get();
  // QMainWindow owns its central widget and deletes it, so the fixture has to let go of the view
  // here or it would be destroyed twice.
  window.setCentralWidget(view.release());
  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
  EXPECT_EQ(top->text(QAccessible::Name), "OSTREL KR-7 Mix Control (Disconnected)");
  QAccessibleInterface* root = find(top, [](QAccessibleInterface* i) { return i->role() == QAccessible::Pane; });
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->object(), shown->mainContainer());
  // Takes ownership back before window leaves scope, so that the fixture again holds the view it
  // tears down. takeCentralWidget returns a QWidget, hence the cast.
  view.reset(static_cast<AppView*>(window.takeCentralWidget()));
}

TEST_F(AccessibleScreen, TheErrorBoxIsTheFirstTextToRead) {
  attachDevice();
  // The connection to the device's input is refused, so show() already ends in a failure and the
  // error box is present from the start.
  fake.refuseConnect = {fake.deviceInput};
  show();
  QAccessibleInterface* root = pane();
  ASSERT_NE(root, nullptr);
  QAccessibleInterface* box = root->child(0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::StaticText);
  EXPECT_EQ(box->text(QAccessible::Name), screen().errorMessage());
  EXPECT_EQ(box->parent(), root);
  EXPECT_EQ(root->indexOfChild(box), 0);
  // The box came with the first status, before anyone had asked for the
  // tree: its coming is announced all the same.
  EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(QAccessible::Alert, box)), heard.end());
  // Gone with the failure: out of the tree, and said so.
  fake.refuseConnect.clear();
  fake.device->answersDump = false;
  fake.plugIn();
  scheduler.advanceBy(600ms);
  ASSERT_TRUE(screen().errorMessage().isEmpty());
  // From here on box serves only as an address to compare: it must no longer be the first child,
  // and a hide event must have carried it.
  EXPECT_NE(root->child(0), box);
  EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(QAccessible::ObjectHide, box)), heard.end());
}

TEST_F(AccessibleScreen, TheDiagnosticsLineIsTextWhileShown) {
  fake.reportServices("none", "permissionDenied", "noServer", "audio");
  show();
  // The text is copied while the line is shown, because the later search needs the old wording
  // after the line itself has gone.
  const QString text = screen().diagnosticsText();
  ASSERT_FALSE(text.isEmpty());
  QAccessibleInterface* line = named(pane(), text);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->role(), QAccessible::StaticText);
  // Services are reported as working and a device is attached, so the reason for the diagnostics
  // line disappears. The search by the old text must then find nothing, and the hide event must
  // name the same interface found earlier.
  fake.reportServices("alsa", "ready", "unknown");
  attachDevice();
  fake.notify(1);
  scheduler.advanceBy(600ms);
  EXPECT_EQ(named(pane(), text), nullptr);
  EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(QAccessible::ObjectHide, line)), heard.end());
}

TEST_F(AccessibleScreen, TheMetersAreDisabledWhileTheMixerIsDimmed) {
  attachDevice();
  // Without an answer to the dump request the mixer stays dimmed, which the assertion on
  // disabled() confirms before the meters are looked at.
  fake.device->answersDump = false;
  show();
  ASSERT_TRUE(screen().disabled());
  QAccessibleInterface* output = named(pane(), "Output level");
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->state().disabled);
  QAccessibleInterface* channel = named(pane(), "Channel 1 meter");
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->state().disabled);
  EXPECT_EQ(channel->role(), QAccessible::ProgressBar);
}

// The counterpart of the test above: the same steps with a device that answers, so the disabled
// state is shown to follow the link and not to be fixed.
TEST_F(AccessibleScreen, TheMetersAreEnabledOnceLive) {
  attachDevice();
  show();
  ASSERT_FALSE(screen().disabled());
  QAccessibleInterface* output = named(pane(), "Output level");
  ASSERT_NE(output, nullptr);
  EXPECT_FALSE(output->state().disabled);
}

// What a screen reader finds on the live mixer, and a value set through it
// arriving at the interface as a gesture's would.
TEST_F(AccessibleScreen, EveryChannelControlIsNamedAndTakesAValue) {
  attachDevice();
  show();
  ASSERT_FALSE(screen().disabled());
  struct Case {
    const char* name;
    QAccessible::Role role;
    int value;
    std::vector<int> sent;
  };
  // Each row holds a control's name, role, the value to set and the full message expected. 240 and
  // 247 frame a MIDI system exclusive message; between them, after 49, come the setting code, the
  // channel counted from 0 and the value. For "Channel 2 direct monitor pan" set to 20 that is 2,
  // 1, 20.
  const Case cases[] = {
      {"Channel 1 direct monitor level", QAccessible::Dial, 40, {240, 82, 0, 0, 49, 1, 0, 40, 247}},
      {"Channel 2 direct monitor pan", QAccessible::Dial, 20, {240, 82, 0, 0, 49, 2, 1, 20, 247}},
      {"Channel 1 magnification", QAccessible::Slider, 3, {240, 82, 0, 0, 49, 9, 0, 3, 247}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* control = named(pane(), QString::fromLatin1(c.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->role(), c.role);
    ASSERT_NE(control->valueInterface(), nullptr);
    // Drops what was sent so far, so that a match below can only come from this control.
    takeSent();
    control->valueInterface()->setCurrentValue(c.value);
    settle();
    const auto sent = takeSent();
    // Searches the messages instead of comparing the whole list, since other traffic, such as the
    // keep-alive, may be sent in between.
    EXPECT_NE(std::find(sent.begin(), sent.end(), c.sent), sent.end());
    EXPECT_EQ(control->valueInterface()->currentValue().toInt(), c.value);
  }
}

}  // namespace
}  // namespace mix
