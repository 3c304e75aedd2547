// The scene as assistive technologies walk it, in process through
// QAccessible: which items are objects, their names, roles, values and
// states, what setting a value reaches, and the events a rebuild raises.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QGraphicsView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "app_core/views/accessibility/accessible_scene.h"
#include "app_core/views/main/channel/wave_form_meter.h"
#include "app_core/views/main/master/level_meter.h"
#include "app_core/views/shared/accessibility_events.h"
#include "app_core/views/shared/adjustable_control.h"
#include "app_core/views/shared/view_item.h"
#include "support/screen/view_harness.h"

namespace mix {
namespace {

using Kind = AdjustableControl::Kind;

// A control as the real ones behave: it draws the value it was last built
// with, and setting one only reports it through the callback, clamped, and
// not while disabled.
class FakeControl : public ViewItem, public AdjustableControl {
public:
  // The value starts at the minimum, so a control that is never rebuilt reads as its lowest: the
  // toggle as "off", the selector as "Mono". Tests that need another start call rebuild() first.
  FakeControl(QGraphicsItem* parent, Kind kind, QString name, int min, int max)
      : ViewItem(parent), kind_(kind), name_(std::move(name)), min_(min), max_(max), value_(min) {
    setSize(QSizeF(20, 20));
  }

  // Plays the part of the program answering with new state. The fields are written before
  // controlRebuilt() is raised, since whoever handles it reads them back through the getters
  // below; raised first, it would announce the old value. An empty name keeps the one the control
  // has.
  void rebuild(int value, QString name = {}) {
    value_ = value;
    if (!name.isEmpty()) name_ = std::move(name);
    AccessibilityEvents::controlRebuilt(this);
  }

  Kind controlKind() const override { return kind_; }
  QString controlName() const override { return name_; }
  // A selector's value is worded by the same function as its options, so the words of the group
  // and those of its chosen segment cannot drift apart.
  QString controlValueText() const override {
    if (kind_ == Kind::toggle) return value_ ? QStringLiteral("on") : QStringLiteral("off");
    if (kind_ == Kind::selector) return controlOptionText(value_);
    return QStringLiteral("%1 dB").arg(value_);
  }
  QString controlOptionText(int value) const override {
    if (kind_ != Kind::selector) return {};
    // Values past 1 give a null string on purpose: a selector with a wider range than 0 to 1 then
    // has segments without words, which ASegmentWithoutWordsIsNamedByItsPlace relies on.
    return value == 0 ? QStringLiteral("Mono") : value == 1 ? QStringLiteral("Stereo") : QString();
  }
  int controlValue() const override { return value_; }
  int controlMinimum() const override { return min_; }
  int controlMaximum() const override { return max_; }
  // value_ is left alone here, so a request shows in the getters only after a rebuild().
  // isEnabled() is also false when an ancestor item is disabled, so disabling the strip silences
  // each control in it.
  void setControlValue(int value) override {
    if (!isEnabled()) return;
    requested.push_back(std::clamp(value, min_, max_));
  }

  // The values asked for, oldest first and already clamped. Nothing empties it but the tests, so
  // one that checks a later step clears it before that step.
  std::vector<int> requested;

private:
  Kind kind_;
  QString name_;
  int min_, max_, value_;
};

// What a test hears instead of Qt's bridge, which is never active under
// the offscreen platform.
struct HeardEvent {
  QAccessible::Event type;
  // Compared by address with what of() returns. That works because Qt hands out the same interface
  // for an object as long as the object lives.
  QAccessibleInterface* target;
  QVariant value;      // value changes only
  bool checked = false;  // state changes only: whether "checked" changed
};

// Before any view exists: Qt keeps the first interface it made for an
// object, and one made before the factory knows nothing of the scene.
struct InstalledFactory {
  InstalledFactory() { AccessibleScene::install(); }
};

// The private base is there for its constructor: bases are built before members, so the factory is
// in place by the time the harness member creates its view. Were InstalledFactory a member
// declared after the harness, the view would come first.
class AccessibilityTest : public ::testing::Test, private InstalledFactory {
protected:
  // The order in which the items are created matters: the tree test expects the row's two controls
  // first, then the strip's own children in this order. The items belong to the scene through the
  // strip, so nothing is deleted here. No listener is set yet, so the two rebuilds at the end
  // leave nothing in `heard`; they set the starting values 40 and 100 that later tests count from.
  void SetUp() override {
    // Controls nested in items that are no objects of their own, as in the
    // channel strips.
    auto* stripItem = new ViewItem();
    stripItem->setSize(QSizeF(200, 100));
    harness.scene.addItem(stripItem);
    auto* row = new ViewItem(stripItem);
    dial = new FakeControl(row, Kind::dial, "Channel 1 gain", 0, 100);
    slider = new FakeControl(row, Kind::slider, "Channel 1 streaming level", 0, 127);
    toggle = new FakeControl(stripItem, Kind::toggle, "Loopback", 0, 1);
    selector = new FakeControl(stripItem, Kind::selector, "Channel 1 mode", 0, 1);
    hidden = new FakeControl(stripItem, Kind::dial, "Hidden", 0, 10);
    hidden->setVisible(false);
    meter = new LevelMeter(stripItem);
    meter->setGeometry(QRectF(0, 60, 120, 30));
    dial->setPos(0, 0);
    slider->setPos(30, 0);
    toggle->setPos(60, 0);
    selector->setPos(90, 0);
    dial->rebuild(40);
    slider->rebuild(100);
    this->strip = stripItem;
  }

  // The listener holds `this` and is not owned by the fixture, so it has to go before the fixture
  // does; otherwise the next event would write into a destroyed `heard`. It also lets the next
  // test start with nobody listening.
  void TearDown() override { AccessibilityEvents::setListener({}); }

  QAccessibleInterface* viewInterface() { return QAccessible::queryAccessibleInterface(&harness.view); }
  static QAccessibleInterface* of(QObject* item) { return QAccessible::queryAccessibleInterface(item); }

  // Starts recording into `heard`; calling it again replaces the listener and keeps what was
  // heard. Tests call it after their preparations so that these are not recorded.
  void listen() {
    AccessibilityEvents::setListener([this](QAccessibleEvent& e) {
      HeardEvent h{e.type(), e.accessibleInterface(), {}, false};
      // The casts depend on the type check before them: Qt uses these event classes for exactly
      // these two types, and other events have no such members to read. The data is copied out
      // because the event is only lent for the call.
      if (e.type() == QAccessible::ValueChanged) h.value = static_cast<QAccessibleValueChangeEvent&>(e).value();
      if (e.type() == QAccessible::StateChanged) h.checked = static_cast<QAccessibleStateChangeEvent&>(e).changedStates().checked;
      heard.push_back(h);
    });
  }

  test::ViewHarness harness{QSizeF(200, 100), 2};
  ViewItem* strip = nullptr;
  FakeControl *dial = nullptr, *slider = nullptr, *toggle = nullptr, *selector = nullptr, *hidden = nullptr;
  LevelMeter* meter = nullptr;
  std::vector<HeardEvent> heard;
};

// ---- the tree ----------------------------------------------------------------

TEST_F(AccessibilityTest, TheViewListsEveryVisibleControlAndMeterThroughTheItemsBetween) {
  QAccessibleInterface* view = viewInterface();
  ASSERT_NE(view, nullptr);
  struct Expected {
    QString name;
    QAccessible::Role role;
  };
  // In tree order: the row's children come before the strip's later children. The strip and the
  // row have no entry although they hold the controls, and the hidden dial has none while it is
  // invisible.
  const std::vector<Expected> expected{{"Channel 1 gain", QAccessible::Dial},
                                       {"Channel 1 streaming level", QAccessible::Slider},
                                       {"Loopback", QAccessible::CheckBox},
                                       {"Channel 1 mode", QAccessible::Grouping},
                                       {"Output level", QAccessible::Grouping}};
  ASSERT_EQ(view->childCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < view->childCount(); ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* child = view->child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->text(QAccessible::Name), expected[static_cast<std::size_t>(i)].name);
    EXPECT_EQ(child->role(), expected[static_cast<std::size_t>(i)].role);
    // The way up is the way down: the screen reader walks both.
    EXPECT_EQ(child->parent(), view);
    EXPECT_EQ(view->indexOfChild(child), i);
  }
  // An index just past the end and a negative one both give null, so a walker that goes one too
  // far gets no object.
  EXPECT_EQ(view->child(static_cast<int>(expected.size())), nullptr);
  EXPECT_EQ(view->child(-1), nullptr);
}

TEST_F(AccessibilityTest, AnItemShownOrRemovedChangesTheTree) {
  QAccessibleInterface* view = viewInterface();
  const int before = view->childCount();
  // The tree is asked again after each change and must follow at once: one more with the hidden
  // dial shown, then back to the first count when another is deleted.
  hidden->setVisible(true);
  EXPECT_EQ(view->childCount(), before + 1);
  // The item's destructor takes it out of its parent and scene, so the scene will not delete it a
  // second time. `dial` dangles from here on and must not be used in the rest of this test.
  delete dial;
  EXPECT_EQ(view->childCount(), before);
  EXPECT_EQ(view->child(0)->text(QAccessible::Name), "Channel 1 streaming level");
}

TEST_F(AccessibilityTest, AControlsBoxIsWhereTheViewDrawsIt) {
  // At scale 2 the slider's 20 × 20 units at (30, 0) are 40 × 40 pixels at (60, 0).
  const QPoint origin = harness.viewport()->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(of(slider)->rect(), QRect(origin + QPoint(60, 0), QSize(40, 40)));
  // childAt() takes screen coordinates. The point is 70 pixels right and 10 down from the
  // viewport's corner, which lies inside the slider's 60 to 100 by 0 to 40.
  EXPECT_EQ(viewInterface()->childAt(origin.x() + 70, origin.y() + 10), of(slider));
}

// ---- values --------------------------------------------------------------------

TEST_F(AccessibilityTest, ValueRangeAndTextAreTheControls) {
  QAccessibleValueInterface* value = of(slider)->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 100);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 127);
  EXPECT_EQ(value->minimumStepSize().toInt(), 1);
  EXPECT_EQ(of(slider)->text(QAccessible::Value), "100 dB");
}

// Qt 6.4's AT-SPI bridge carries the number alone: the words go as the
// description, and a screen reader holding it must hear when it changes.
TEST_F(AccessibilityTest, TheValueInWordsIsTheDescriptionAndItsChangeIsAnnounced) {
  struct Case {
    FakeControl* control;
    int next;
    QString before, after;
  };
  const std::vector<Case> cases{{slider, 90, "100 dB", "90 dB"}, {toggle, 1, "off", "on"}, {selector, 1, "Mono", "Stereo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->controlName().toStdString());
    // Held across the rebuild on purpose: the same interface must give the old words before it and
    // the new ones after it, with no fresh query.
    QAccessibleInterface* iface = of(c.control);
    EXPECT_EQ(iface->text(QAccessible::Description), c.before);
    heard.clear();
    listen();
    c.control->rebuild(c.next);
    EXPECT_EQ(iface->text(QAccessible::Description), c.after);
    // Counted by type and target, because the same rebuild raises a value change as well, and a
    // toggle or selector a state change too.
    const auto described = std::count_if(heard.begin(), heard.end(), [&](const HeardEvent& e) {
      return e.type == QAccessible::DescriptionChanged && e.target == iface;
    });
    EXPECT_EQ(described, 1);
  }
}

// One value handed to the dial and what the control should then have been asked for. An empty list
// means that the request never got as far as being recorded.
struct SetCase {
  const char* name;
  QVariant sent;
  std::vector<int> requested;
};

class SettingAValue : public AccessibilityTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SettingAValue, ReachesTheCallbackInRangeOrNotAtAll) {
  // The dial is enabled, stands at 40 and ranges from 0 to 100, so a list that stays empty is due
  // to the value sent and not to the control's state.
  of(dial)->valueInterface()->setCurrentValue(GetParam().sent);
  EXPECT_EQ(dial->requested, GetParam().requested);
}

// 54.6 tells rounding from cutting off, which would give 54. 1e12 does not fit an int, so it must
// be brought into range before it is converted to end at 100. NaN and infinity have no place in
// the range and are dropped, not clamped, and so are words and an empty variant.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingAValue,
    ::testing::Values(SetCase{"AnInt", QVariant(55), {55}}, SetCase{"ADoubleRounds", QVariant(54.6), {55}},
                      SetCase{"ANumberAsText", QVariant(QStringLiteral("12")), {12}},
                      SetCase{"AboveTheRange", QVariant(1e12), {100}}, SetCase{"BelowTheRange", QVariant(-3.7), {0}},
                      SetCase{"NotANumber", QVariant(std::numeric_limits<double>::quiet_NaN()), {}},
                      SetCase{"Infinite", QVariant(std::numeric_limits<double>::infinity()), {}},
                      SetCase{"Words", QVariant(QStringLiteral("loud")), {}}, SetCase{"Nothing", QVariant(), {}}),
    [](const ::testing::TestParamInfo<SetCase>& instance) { return instance.param.name; });

TEST_F(AccessibilityTest, IncreaseAndDecreaseStepByOneWithinTheRange) {
  QAccessibleActionInterface* actions = of(dial)->actionInterface();
  ASSERT_NE(actions, nullptr);
  actions->doAction(QAccessibleActionInterface::increaseAction());
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  // The second request is 39 and not 40: the first one did not change the control, so both steps
  // start from 40.
  EXPECT_EQ(dial->requested, (std::vector<int>{41, 39}));
  dial->rebuild(100);
  dial->requested.clear();
  // At the maximum the step is not sent at all. A request for 101 would have been clamped by the
  // control and recorded as 100, so the empty list shows that it was held back earlier.
  actions->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_TRUE(dial->requested.empty());
}

// ---- toggles and selectors -------------------------------------------------------

TEST_F(AccessibilityTest, AToggleIsACheckBoxThatTogglesThroughItsCallback) {
  QAccessibleInterface* iface = of(toggle);
  EXPECT_TRUE(iface->state().checkable);
  EXPECT_FALSE(iface->state().checked);
  EXPECT_EQ(iface->text(QAccessible::Value), "off");
  ASSERT_NE(iface->actionInterface(), nullptr);
  EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  // Asks for the opposite of the current value, here 1. The box stays unchecked until the rebuild
  // below brings that value back; only then does the press ask for 0.
  iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  toggle->rebuild(1);
  EXPECT_TRUE(iface->state().checked);
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(toggle->requested, (std::vector<int>{1, 0}));
}

TEST_F(AccessibilityTest, ASelectorIsAGroupOfRadioButtonsOnePerSegment) {
  QAccessibleInterface* group = of(selector);
  // One segment for each value of the range, so 0 to 1 makes two.
  ASSERT_EQ(group->childCount(), 2);
  QAccessibleInterface* first = group->child(0);
  QAccessibleInterface* second = group->child(1);
  EXPECT_EQ(first->role(), QAccessible::RadioButton);
  EXPECT_EQ(first->parent(), group);
  EXPECT_EQ(group->indexOfChild(second), 1);
  EXPECT_TRUE(first->state().checked);
  EXPECT_FALSE(second->state().checked);
  // Each segment is named by its own words, selected or not.
  EXPECT_EQ(first->text(QAccessible::Name), "Mono");
  EXPECT_EQ(second->text(QAccessible::Name), "Stereo");
  ASSERT_NE(second->actionInterface(), nullptr);
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(selector->requested, (std::vector<int>{1}));
  // The press alone moves no check mark. This rebuild does, and the names must stay with their
  // segments when the selection moves.
  selector->rebuild(1);
  EXPECT_FALSE(first->state().checked);
  EXPECT_TRUE(second->state().checked);
  EXPECT_EQ(first->text(QAccessible::Name), "Mono");
  EXPECT_EQ(second->text(QAccessible::Name), "Stereo");
}

TEST_F(AccessibilityTest, ASegmentWithoutWordsIsNamedByItsPlace) {
  auto* wide = new FakeControl(strip, Kind::selector, "Source", 0, 2);
  wide->rebuild(0);
  QAccessibleInterface* group = of(wide);
  ASSERT_EQ(group->childCount(), 3);
  EXPECT_EQ(group->child(1)->text(QAccessible::Name), "Stereo");
  // Option 2 has no words in the control, so its place is used, counted from one: the segment at
  // index 2 of three is "Option 3 of 3".
  EXPECT_EQ(group->child(2)->text(QAccessible::Name), "Option 3 of 3");
}

// ---- states ---------------------------------------------------------------------------

TEST_F(AccessibilityTest, ADisabledControlSaysSoAndTakesNoValue) {
  EXPECT_FALSE(of(dial)->state().disabled);
  // As the dimmed mixer does: the container is disabled, not each control.
  strip->setEnabled(false);
  EXPECT_TRUE(of(dial)->state().disabled);
  EXPECT_TRUE(meter && of(meter)->state().disabled);
  // 10 is within the range and differs from the current 40, so being disabled is what keeps the
  // request out.
  of(dial)->valueInterface()->setCurrentValue(10);
  EXPECT_TRUE(dial->requested.empty());
}

TEST_F(AccessibilityTest, FocusIsAStateAndMovingItIsAnnounced) {
  listen();
  harness.view.activateWindow();
  // Items get the focus only while their scene is active, which takes an active window. Without
  // this wait the setFocus() calls below could take effect late or not at all.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.view));
  // Qt gives no focus to an item without this flag. The toggle is left without it, to show that
  // the state follows the flag.
  dial->setFlag(QGraphicsItem::ItemIsFocusable);
  slider->setFlag(QGraphicsItem::ItemIsFocusable);
  EXPECT_TRUE(of(dial)->state().focusable);
  EXPECT_FALSE(of(toggle)->state().focusable);
  // Creating the view's interface is what starts it listening to the scene.
  viewInterface();
  dial->setFocus();
  EXPECT_TRUE(of(dial)->state().focused);
  slider->setFocus();
  EXPECT_FALSE(of(dial)->state().focused);
  EXPECT_TRUE(of(slider)->state().focused);
  std::vector<QAccessibleInterface*> focused;
  // Activating the window may raise other events, so the focus events are picked out. Exactly two
  // must remain, in the order the focus moved.
  for (const HeardEvent& e : heard)
    if (e.type == QAccessible::Focus) focused.push_back(e.target);
  EXPECT_EQ(focused, (std::vector<QAccessibleInterface*>{of(dial), of(slider)}));
}

// ---- events ---------------------------------------------------------------------------

TEST_F(AccessibilityTest, WithoutAListenerNothingIsWorkedOut) {
  // The offscreen platform has no bridge: Qt drops every event, so the
  // items do not even look for their interfaces.
  EXPECT_FALSE(QAccessible::isActive());
  // Holds only because each test's TearDown() clears the listener; one left over from an earlier
  // test would make this fail.
  EXPECT_FALSE(AccessibilityEvents::listening());
  listen();
  EXPECT_TRUE(AccessibilityEvents::listening());
}

TEST_F(AccessibilityTest, ARebuildWithANewValueRaisesOneValueChange) {
  QAccessibleInterface* iface = of(slider);
  listen();
  slider->rebuild(101);
  slider->rebuild(101);  // the same value again: nothing to say
  slider->rebuild(90);
  // Each value change comes with its description's (the value's words).
  std::erase_if(heard, [](const HeardEvent& e) { return e.type == QAccessible::DescriptionChanged; });
  // The slider started at 100, so the rebuilds to 101 and 90 count and the repeated 101 does not.
  // The assertion also guards the indexing below.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].type, QAccessible::ValueChanged);
  EXPECT_EQ(heard[0].target, iface);
  EXPECT_EQ(heard[0].value.toInt(), 101);
  EXPECT_EQ(heard[1].value.toInt(), 90);
}

TEST_F(AccessibilityTest, ARenamedControlRaisesANameChange) {
  QAccessibleInterface* iface = of(slider);
  listen();
  // The value stays 100, so the name is the only difference and a single event is expected, with
  // no value or description change beside it.
  slider->rebuild(100, "Channel 1 music level");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].type, QAccessible::NameChanged);
  EXPECT_EQ(heard[0].target, iface);
  EXPECT_EQ(iface->text(QAccessible::Name), "Channel 1 music level");
}

TEST_F(AccessibilityTest, AToggleAndASelectorAlsoRaiseTheCheckedChange) {
  QAccessibleInterface* group = of(selector);
  // Makes the toggle's interface before any rebuild, as the line above does for the selector; the
  // result itself is not needed.
  of(toggle);
  listen();
  toggle->rebuild(1);
  selector->rebuild(1);
  std::vector<std::pair<QAccessible::Event, QAccessibleInterface*>> seen;
  for (const HeardEvent& e : heard) {
    if (e.type == QAccessible::StateChanged) {
      EXPECT_TRUE(e.checked);
    }
    seen.emplace_back(e.type, e.target);
  }
  using P = std::pair<QAccessible::Event, QAccessibleInterface*>;
  // The order is part of the check: value, then its words, then the check mark. The toggle reports
  // the last on itself, the selector on its segments, one event for the segment that lost the mark
  // and one for the segment that gained it.
  EXPECT_EQ(seen, (std::vector<P>{{QAccessible::ValueChanged, of(toggle)},
                                  {QAccessible::DescriptionChanged, of(toggle)},
                                  {QAccessible::StateChanged, of(toggle)},
                                  {QAccessible::ValueChanged, group},
                                  {QAccessible::DescriptionChanged, group},
                                  {QAccessible::StateChanged, group->child(0)},
                                  {QAccessible::StateChanged, group->child(1)}}));
}

// ---- meters ---------------------------------------------------------------------------

// A meter offers nothing to set and no action: an object with a value
// interface gets Increase and Decrease from Qt's bridge whatever it says,
// so a meter has neither interface, and its words are its description.
void expectReadOnlyMeter(QAccessibleInterface* meter) {
  // Takes the interface of a single meter, not of the group around two. The pointer must not be
  // null, as it is used without a check.
  EXPECT_EQ(meter->role(), QAccessible::ProgressBar);
  EXPECT_TRUE(meter->state().readOnly);
  EXPECT_EQ(meter->valueInterface(), nullptr);
  EXPECT_EQ(meter->actionInterface(), nullptr);
  EXPECT_EQ(meter->text(QAccessible::Description), meter->text(QAccessible::Value));
}

TEST_F(AccessibilityTest, TheOutputMeterIsTwoReadOnlyMetersReadInTheirScalesWords) {
  // The master section's size: the captions stand over the bar as drawn.
  meter->setGeometry(QRectF(0, 60, 90, 32));
  QAccessibleInterface* group = of(meter);
  ASSERT_EQ(group->childCount(), 2);
  EXPECT_EQ(group->child(0)->text(QAccessible::Name), "Output level left");
  EXPECT_EQ(group->child(1)->text(QAccessible::Name), "Output level right");
  for (int i = 0; i < 2; ++i) expectReadOnlyMeter(group->child(i));
  // Before the first setParams() the words are "no signal"; a level of 0 that was really set reads
  // "below -48 dB" in the table below.
  EXPECT_EQ(group->child(0)->text(QAccessible::Value), "no signal");
  struct Case {
    int level;
    const char* words;  // the caption nearest the lit end of the bar
  };
  // The pairs stand on either side of a change of words: 14 is still below the lowest caption and
  // 15 reaches it, 126 is the last "0 dB" and 127 is "clip".
  const Case cases[] = {{0, "below -48 dB"},  {14, "below -48 dB"}, {15, "-48 dB"}, {30, "-30 dB"},
                        {64, "-18 dB"},       {100, "-12 dB"},      {110, "-6 dB"}, {126, "0 dB"},
                        {127, "clip"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    meter->setParams(false, {c.level, 0});
    EXPECT_EQ(group->child(0)->text(QAccessible::Value), c.words);
    // The right side is set to 0 each time, so its words must not follow the left side's level.
    EXPECT_EQ(group->child(1)->text(QAccessible::Value), "below -48 dB");
  }
}

TEST_F(AccessibilityTest, AChannelMeterReadsTheLargerPeakInDecibelsOfFullScale) {
  auto* channelMeter = new WaveFormMeter(strip);
  channelMeter->setGeometry(QRectF(150, 0, 4, 40));
  QAccessibleInterface* iface = of(channelMeter);
  EXPECT_EQ(iface->text(QAccessible::Name), "Channel meter");
  expectReadOnlyMeter(iface);
  struct Case {
    int positive, negative;
    const char* words;
  };
  // The larger peak decides, whichever sign it has. For {300, 900}, 20 · log10(900 / 16384) is
  // about -25.2, read as "-25 dB"; 8192 is half of full scale, about -6. No signal has no
  // logarithm and gets a word of its own, and 20000, above full scale, is held at "0 dB" instead
  // of reading as positive.
  const Case cases[] = {{0, 0, "silent"},         {300, 900, "-25 dB"}, {8192, 10, "-6 dB"},
                        {1, 0, "-84 dB"},         {16383, 0, "0 dB"},   {0, 20000, "0 dB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    WaveFormMeterParams p;
    p.positivePeak = c.positive;
    p.negativePeak = c.negative;
    channelMeter->setParams(p);
    EXPECT_EQ(iface->text(QAccessible::Value), c.words);
  }
}

}  // namespace
}  // namespace mix
