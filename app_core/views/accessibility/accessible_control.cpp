/*
 * Presents a mixer control to assistive technologies and turns their requests back into control
 * values. Roles, texts and states are read from the AdjustableControl at the time of asking;
 * setCurrentValue(), doAction() and a Segment's press all end in setControlValue(). For a
 * selector, matchSegments() keeps one registered Segment per value of the range. told_ holds the
 * name, text and value last noted, and announceChanges() compares the control with it to decide
 * which events to raise, so it has to be called after the control has changed.
 */
#include "app_core/views/accessibility/accessible_control.h"

#include <QGraphicsObject>
#include <algorithm>
#include <cmath>

#include "app_core/views/shared/accessibility_events.h"
#include "app_core/views/shared/adjustable_control.h"

namespace mix {

namespace {

using Kind = AdjustableControl::Kind;

// Anything but the minimum counts as on: with a range of 0 to 127, a value of 1 is already
// checked.
bool checked(const AdjustableControl& c) { return c.controlValue() != c.controlMinimum(); }

// One segment of a selector: a radio button that is checked while the
// selector's value is its index, named by its own words whether selected
// or not ("Music", "Streaming"); only a segment the control has no words
// for is named by its place.
class Segment : public AccessibleFacet, public QAccessibleActionInterface {
public:
  Segment(AccessibleControl* owner, int index) : AccessibleFacet(owner), index_(index) {}

  int index() const { return index_; }
  AdjustableControl& control() const { return static_cast<AccessibleControl*>(owner_)->control(); }
  bool selected() const { return control().controlValue() == index_; }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QAccessible::Role role() const override { return QAccessible::RadioButton; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    if (QString words = control().controlOptionText(index_); !words.isEmpty()) return words;
    // Both ends of the range count and places start at 1: for a range of 2 to 4, index 3 reads
    // "Option 2 of 3".
    const int count = control().controlMaximum() - control().controlMinimum() + 1;
    return QStringLiteral("Option %1 of %2").arg(index_ - control().controlMinimum() + 1).arg(count);
  }
  QAccessible::State state() const override {
    QAccessible::State s = owner_->state();
    // The rest of the state, such as disabled and invisible, follows the group; focus stays with
    // the group alone, or every segment would claim it at once.
    s.focused = false;
    s.checkable = true;
    s.checked = selected();
    return s;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) control().setControlValue(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  int index_;
};

}  // namespace

// told_ is filled through now(), which reads control_, so control_ has to stay declared before
// told_. These starting values are the baseline: a control that has not changed since then
// announces nothing.
AccessibleControl::AccessibleControl(QGraphicsObject* item, AdjustableControl* control)
    : AccessibleItem(item), control_(control), told_(now()) {}

void* AccessibleControl::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
  return nullptr;
}

QAccessible::Role AccessibleControl::role() const {
  switch (control_->controlKind()) {
    case Kind::dial: return QAccessible::Dial;
    case Kind::slider: return QAccessible::Slider;
    case Kind::toggle: return QAccessible::CheckBox;
    case Kind::selector: return QAccessible::Grouping;
  }
  return QAccessible::NoRole;
}

QString AccessibleControl::text(QAccessible::Text t) const {
  if (!isValid()) return {};
  switch (t) {
    case QAccessible::Name: return control_->controlName();
    // Qt 6.4's AT-SPI bridge carries no value text, only the number: the
    // words a sighted user reads on the label travel as the description,
    // which every screen reader speaks after the name.
    case QAccessible::Value:
    case QAccessible::Description: return control_->controlValueText();
    default: return {};
  }
}

QAccessible::State AccessibleControl::state() const {
  QAccessible::State s = AccessibleItem::state();
  if (isValid() && control_->controlKind() == Kind::toggle) {
    s.checkable = true;
    s.checked = checked(*control_);
  }
  return s;
}

QVariant AccessibleControl::currentValue() const { return isValid() ? control_->controlValue() : QVariant(); }
QVariant AccessibleControl::maximumValue() const { return isValid() ? control_->controlMaximum() : QVariant(); }
QVariant AccessibleControl::minimumValue() const { return isValid() ? control_->controlMinimum() : QVariant(); }
QVariant AccessibleControl::minimumStepSize() const { return 1; }

// What an assistive technology sends may be any number, or none at all: a
// number is brought into the range before it becomes an int, anything else
// changes nothing.
void AccessibleControl::setCurrentValue(const QVariant& value) {
  if (!isValid()) return;
  bool ok = false;
  const double v = value.toDouble(&ok);
  // NaN would pass through std::clamp unchanged and has no integer to round to, so it is stopped
  // here along with the infinities.
  if (!ok || !std::isfinite(v)) return;
  const double lo = control_->controlMinimum(), hi = control_->controlMaximum();
  // Clamping before rounding keeps the cast within int: with a range of 0 to 127, 1e12 becomes 127
  // and 63.5 becomes 64.
  control_->setControlValue(static_cast<int>(std::lround(std::clamp(v, lo, hi))));
}

QStringList AccessibleControl::actionNames() const {
  if (!isValid()) return {};
  switch (control_->controlKind()) {
    case Kind::dial:
    case Kind::slider: return {increaseAction(), decreaseAction()};
    case Kind::toggle: return {toggleAction(), pressAction()};
    case Kind::selector: return {};
  }
  return {};
}

void AccessibleControl::doAction(const QString& name) {
  if (!isValid()) return;
  const int value = control_->controlValue();
  // A step past either end is dropped without a call to the control: at 127 in a range of 0 to
  // 127, an increase does nothing.
  if (name == increaseAction() && value < control_->controlMaximum()) control_->setControlValue(value + 1);
  else if (name == decreaseAction() && value > control_->controlMinimum()) control_->setControlValue(value - 1);
  else if ((name == toggleAction() || name == pressAction()) && control_->controlKind() == Kind::toggle)
    control_->setControlValue(checked(*control_) ? control_->controlMinimum() : control_->controlMaximum());
}

AccessibleControl::Told AccessibleControl::now() const {
  return {control_->controlName(), control_->controlValueText(), control_->controlValue()};
}

// Adds and removes segments only at the end, so those that remain keep their identity in Qt's
// cache. Kinds other than selector get a count of 0. It is const because facets() calls it while
// the tree is being read; hence the const_cast and the mutable list.
void AccessibleControl::matchSegments() const {
  const bool selector = control_->controlKind() == Kind::selector;
  const int count = selector ? std::max(0, control_->controlMaximum() - control_->controlMinimum() + 1) : 0;
  auto* self = const_cast<AccessibleControl*>(this);
  while (static_cast<int>(segments_.size()) > count) {
    self->release(segments_.back());
    segments_.pop_back();
  }
  while (static_cast<int>(segments_.size()) < count) {
    const int index = control_->controlMinimum() + static_cast<int>(segments_.size());
    segments_.push_back(self->adopt(new Segment(self, index)));
  }
}

std::vector<QAccessibleInterface*> AccessibleControl::facets() const {
  matchSegments();
  return segments_;
}

void AccessibleControl::announceChanges() {
  if (!isValid()) return;
  const Told was = told_;
  // Stored before any event goes out, so that a handler that leads back here compares with the new
  // values and does not announce the same change twice.
  told_ = now();
  if (told_.name != was.name) {
    QAccessibleEvent event(item(), QAccessible::NameChanged);
    AccessibilityEvents::raise(event);
  }
  // Either difference is enough, since the words can change while the number stays the same.
  if (told_.value == was.value && told_.valueText == was.valueText) return;
  QAccessibleValueChangeEvent event(item(), told_.value);
  AccessibilityEvents::raise(event);
  if (told_.valueText != was.valueText) {
    QAccessibleEvent described(item(), QAccessible::DescriptionChanged);
    AccessibilityEvents::raise(described);
  }
  QAccessible::State changed;
  changed.checked = true;
  if (control_->controlKind() == Kind::toggle && told_.value != was.value) {
    QAccessibleStateChangeEvent checkedEvent(item(), changed);
    AccessibilityEvents::raise(checkedEvent);
  } else if (control_->controlKind() == Kind::selector && told_.value != was.value) {
    // The range may have changed, or nobody may have asked for the children yet, so the segments
    // are brought up to date before their events are raised.
    matchSegments();
    for (QAccessibleInterface* segment : segments_) {
      const int index = static_cast<Segment*>(segment)->index();
      // Only the segment left and the one entered change state: going from 0 to 2, segments 0 and
      // 2 raise an event and segment 1 does not.
      if (index != was.value && index != told_.value) continue;
      QAccessibleStateChangeEvent checkedEvent(segment, changed);
      AccessibilityEvents::raise(checkedEvent);
    }
  }
}

}  // namespace mix
