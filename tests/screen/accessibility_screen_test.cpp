// The whole screen through QAccessible: from the window down to the named
// mixer pane, every node named, the error box, the diagnostics line and the
// version texts as text to read, the selectors' segments by their words,
// and the meters disabled while the mixer is dimmed, which is announced.
#include <QAccessible>
#include <QMainWindow>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app_core/views/accessibility/accessible_scene.h"
#include "app_core/views/shared/accessibility_events.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using namespace std::chrono_literals;

// Depth first, the first interface below `root` that `match` takes.
QAccessibleInterface* find(QAccessibleInterface* root, const std::function<bool(QAccessibleInterface*)>& match) {
  // A null root gives null, so the result of a failed query can be passed straight in. The root
  // itself is not offered to `match`, only what lies below it.
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (!child) continue;
    // A child is tried before its own descendants, and those before its next sibling, so when
    // several nodes match, the first in reading order wins.
    if (match(child)) return child;
    if (QAccessibleInterface* found = find(child, match)) return found;
  }
  return nullptr;
}

// Compares the whole name, case included, and gives null when no node carries it; that null is
// also how the tests show that a node has left the tree.
QAccessibleInterface* named(QAccessibleInterface* root, const QString& name) {
  return find(root, [&](QAccessibleInterface* i) { return i->text(QAccessible::Name) == name; });
}

// Records the accessibility events raised from before the screen is shown, so a test can ask
// afterwards whether a given node was announced.
class AccessibleScreen : public test::ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Installed here, ahead of the `show()` in the test body, or the events raised while the
    // screen is first built would be missed.
    AccessibilityEvents::setListener([this](QAccessibleEvent& e) { heard.emplace_back(e.type(), e.accessibleInterface()); });
  }
  void TearDown() override {
    // The listener captures the fixture, so it is dropped first: nothing raised during the base's
    // teardown is then written to `heard`.
    AccessibilityEvents::setListener({});
    ScreenTest::TearDown();
  }

  // The view: the pane the window holds, above every node of the screen.
  QAccessibleInterface* pane() { return QAccessible::queryAccessibleInterface(view.get()); }

  // Event type and the node it concerned. The pointers are not owned and serve for comparison by
  // identity.
  std::vector<std::pair<QAccessible::Event, QAccessibleInterface*>> heard;
};

// Depth first, every interface below `root`.
void everyNode(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& out) {
  // The root is left out of the list and, unlike in `find`, must not be null. A parent comes
  // before its children.
  for (int i = 0; i < root->childCount(); ++i) {
    if (QAccessibleInterface* child = root->child(i)) {
      out.push_back(child);
      everyNode(child, out);
    }
  }
}

// Runs the tests below once for each model, with the target as the parameter.
class AccessibleScreenOfModel : public AccessibleScreen, public ::testing::WithParamInterface<Target> {
protected:
  QString model() const { return GetParam() == Target::p615 ? QStringLiteral("KR-9") : QStringLiteral("KR-7"); }
};

TEST_P(AccessibleScreenOfModel, TheWindowLeadsToTheNamedMixerPaneAndItsControls) {
  show(GetParam());
  QMainWindow window;
  window.setWindowTitle(QString::fromStdString(facilities.title()));
  AppView* shown = view.get();
  // The window takes ownership of the view here, which is why a plain pointer was kept beforehand
  // to compare with. Until the view is taken back, `view` is empty and `pane()` cannot be used.
  window.setCentralWidget(view.release());
  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
  // No device is attached in this test, hence "(Disconnected)" in the title.
  EXPECT_EQ(top->text(QAccessible::Name), QStringLiteral("OSTREL %1 Mix Control (Disconnected)").arg(model()));
  // Looked up by role and not by name, so that the name can be an expectation of its own below.
  QAccessibleInterface* root = find(top, [](QAccessibleInterface* i) { return i->role() == QAccessible::Pane; });
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->object(), shown);
  EXPECT_EQ(root->text(QAccessible::Name), model() + QStringLiteral(" mixer"));
  // The root container says nothing of its own: the controls are the
  // pane's children, and their way up leads back to it.
  QAccessibleInterface* dial = named(root, "Channel 1 direct monitor level");
  ASSERT_NE(dial, nullptr);
  // Both directions are checked: the dial names the pane as its parent, and the pane finds the
  // dial among its direct children.
  EXPECT_EQ(dial->parent(), root);
  EXPECT_GE(root->indexOfChild(dial), 0);
  // Taken back before the window goes, since a window deletes its central widget. If an assertion
  // above ends the test early, the view goes with the window instead.
  view.reset(static_cast<AppView*>(window.takeCentralWidget()));
}

TEST_P(AccessibleScreenOfModel, EveryNodeIsNamedAndTheVersionsAreText) {
  attachDevice(GetParam(), "1.10");
  show(GetParam());
  ASSERT_FALSE(screen().disabled());
  std::vector<QAccessibleInterface*> nodes;
  everyNode(pane(), nodes);
  // With no nodes the loop below would pass without having checked anything.
  ASSERT_FALSE(nodes.empty());
  for (QAccessibleInterface* node : nodes)
    EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << "an unnamed node of role " << node->role();
  QAccessibleInterface* firmware = named(pane(), "Device Version:1.10");
  ASSERT_NE(firmware, nullptr);
  EXPECT_EQ(firmware->role(), QAccessible::StaticText);
  EXPECT_EQ(firmware->parent(), pane());
}

INSTANTIATE_TEST_SUITE_P(Models, AccessibleScreenOfModel, ::testing::Values(Target::p614, Target::p615),
                         [](const ::testing::TestParamInfo<Target>& i) {
                           // Test names may hold only letters, digits and underscores, so the
                           // hyphen of "KR-9" is left out.
                           return std::string(i.param == Target::p615 ? "KR9" : "KR7");
                         });

TEST_F(AccessibleScreen, TheFirmwareVersionLeavesTheTreeWithTheLinkAndComesBackAnnounced) {
  attachDevice(Target::p614, "1.10");
  show();
  QAccessibleInterface* firmware = named(pane(), "Device Version:1.10");
  ASSERT_NE(firmware, nullptr);
  fake.unplug();
  // Virtual time moves a millisecond at a time and stops as soon as the mixer dims, or after 1000
  // steps; the assertion below tells the two apart.
  for (int ms = 0; ms < 1000 && !screen().disabled(); ++ms) scheduler.advanceBy(1ms);
  ASSERT_TRUE(screen().disabled());
  EXPECT_EQ(named(pane(), "Device Version:1.10"), nullptr);
  EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(QAccessible::ObjectHide, firmware)), heard.end());
  // Forget what was heard so far, so that the ObjectShow found below can only come from the
  // reconnection.
  heard.clear();
  fake.plugIn();
  for (int ms = 0; ms < 5000 && screen().disabled(); ++ms) scheduler.advanceBy(1ms);
  ASSERT_FALSE(screen().disabled());
  // The same interface as before the unplugging is expected, not a new one with the same name.
  EXPECT_EQ(named(pane(), "Device Version:1.10"), firmware);
  EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(QAccessible::ObjectShow, firmware)), heard.end());
}

TEST_F(AccessibleScreen, EverySelectorsSegmentsCarryTheirOwnWords) {
  attachDevice(Target::p615);
  show(Target::p615);
  struct Case {
    const char* selector;
    std::vector<QString> segments;
  };
  const Case cases[] = {{"Mode", {"Music", "Streaming"}}, {"Headphone B source", {"USB out 1/2", "USB out 3/4"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    QAccessibleInterface* group = named(pane(), QString::fromLatin1(c.selector));
    ASSERT_NE(group, nullptr);
    // Must hold before the loop, which uses the child's index to read `segments` and would run
    // past its end if there were more children than words.
    ASSERT_EQ(group->childCount(), static_cast<int>(c.segments.size()));
    for (int i = 0; i < group->childCount(); ++i) {
      EXPECT_EQ(group->child(i)->role(), QAccessible::RadioButton);
      EXPECT_EQ(group->child(i)->text(QAccessible::Name), c.segments[static_cast<std::size_t>(i)]);
    }
  }
}

// Qt raises nothing when a graphics item is disabled: without these events
// a screen reader that keeps the states it was told goes on hearing live
// controls on a dimmed mixer.
TEST_F(AccessibleScreen, DimmingTheMixerAndItsComingBackAreAnnouncedOnEveryControl) {
  attachDevice();
  show();
  ASSERT_FALSE(screen().disabled());
  std::vector<QAccessibleInterface*> watched;
  for (const char* name : {"Channel 1 direct monitor level", "Loopback", "Mode", "Channel 2 meter", "Output level left"})
    watched.push_back(named(pane(), QString::fromLatin1(name)));
  // The loops below dereference these pointers, so a name that was not found has to end the test
  // here.
  ASSERT_THAT(watched, ::testing::Not(::testing::Contains(nullptr)));
  std::vector<std::pair<QAccessibleInterface*, bool>> told;
  // Takes the place of the fixture's listener, so `heard` gets nothing more in this test.
  AccessibilityEvents::setListener([&](QAccessibleEvent& e) {
    // The event says only that the disabled state changed, not which way, so the new value is read
    // from the node itself. The type is tested first because the cast is valid only for a state
    // change.
    if (e.type() == QAccessible::StateChanged && static_cast<QAccessibleStateChangeEvent&>(e).changedStates().disabled)
      told.emplace_back(e.accessibleInterface(), e.accessibleInterface()->state().disabled);
  });
  // Counts and does not just search, so a node announced twice for one change fails as well.
  const auto toldOf = [&](QAccessibleInterface* iface, bool disabled) {
    return std::count(told.begin(), told.end(), std::make_pair(iface, disabled));
  };
  fake.unplug();
  for (int ms = 0; ms < 1000 && !screen().disabled(); ++ms) scheduler.advanceBy(1ms);
  ASSERT_TRUE(screen().disabled());
  for (QAccessibleInterface* iface : watched) {
    EXPECT_EQ(toldOf(iface, true), 1) << iface->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(iface->state().disabled);
  }
  EXPECT_EQ(toldOf(named(pane(), "Mode")->child(1), true), 1) << "a segment is dimmed with its selector";
  told.clear();
  fake.plugIn();
  for (int ms = 0; ms < 5000 && screen().disabled(); ++ms) scheduler.advanceBy(1ms);
  ASSERT_FALSE(screen().disabled());
  for (QAccessibleInterface* iface : watched) EXPECT_EQ(toldOf(iface, false), 1) << iface->text(QAccessible::Name).toStdString();
  // Live again with nothing changed: nothing more to say.
  told.clear();
  // A second of further running must not bring a repeated announcement.
  scheduler.advanceBy(1000ms);
  EXPECT_TRUE(told.empty());
}

TEST_F(AccessibleScreen, TheErrorBoxIsTheFirstTextToRead) {
  attachDevice();
  // Set before `show()`, so that the very first attempt to connect fails and the box is there from
  // the start.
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
  // The refusal is lifted but the settings dump stays unanswered, so the error must go without the
  // mixer having received its settings.
  fake.device->answersDump = false;
  fake.plugIn();
  scheduler.advanceBy(600ms);
  ASSERT_TRUE(screen().errorMessage().isEmpty());
  EXPECT_NE(root->child(0), box);
  EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(QAccessible::ObjectHide, box)), heard.end());
}

TEST_F(AccessibleScreen, TheDiagnosticsLineIsTextWhileShown) {
  fake.reportServices("none", "permissionDenied", "noServer", "audio");
  show();
  const QString text = screen().diagnosticsText();
  // An empty text would make the search by name below match some unnamed node.
  ASSERT_FALSE(text.isEmpty());
  QAccessibleInterface* line = named(pane(), text);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->role(), QAccessible::StaticText);
  fake.reportServices("alsa", "ready", "unknown");
  attachDevice();
  fake.notify(1);
  scheduler.advanceBy(600ms);
  // The text saved earlier is searched for again, since the line's own text may have changed by
  // now.
  EXPECT_EQ(named(pane(), text), nullptr);
  EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(QAccessible::ObjectHide, line)), heard.end());
}

TEST_F(AccessibleScreen, TheMetersAreDisabledWhileTheMixerIsDimmed) {
  attachDevice();
  // The device is attached but does not answer with its dump, which keeps the mixer dimmed.
  fake.device->answersDump = false;
  show();
  ASSERT_TRUE(screen().disabled());
  QAccessibleInterface* output = named(pane(), "Output level");
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->state().disabled);
  EXPECT_EQ(output->child(0)->text(QAccessible::Description), "no signal");
  QAccessibleInterface* channel = named(pane(), "Channel 1 meter");
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->state().disabled);
  EXPECT_EQ(channel->role(), QAccessible::ProgressBar);
}

// The counterpart of the test above: the same meter, with the dump answered.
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
  // After the 49 come the setting's code, the channel counted from zero, and the value: 49, 2, 1,
  // 20 is pan (code 2) on channel 2 (index 1) set to 20.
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
    // Empties the record of messages, so that what is found below was sent by this change.
    takeSent();
    control->valueInterface()->setCurrentValue(c.value);
    settle();
    const auto sent = takeSent();
    // The message only has to be among those sent, as others, such as the keep-alive, may go out
    // in the same stretch.
    EXPECT_NE(std::find(sent.begin(), sent.end(), c.sent), sent.end());
    // The control must also show the new value, not merely have sent it.
    EXPECT_EQ(control->valueInterface()->currentValue().toInt(), c.value);
  }
}

}  // namespace
}  // namespace mix
