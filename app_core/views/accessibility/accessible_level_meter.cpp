#include "app_core/views/accessibility/accessible_level_meter.h"

#include "app_core/views/accessibility/accessible_scene.h"
#include "app_core/views/main/master/level_meter.h"

namespace mix {

namespace {

// One side, read-only, in the words of the meter's dB scale. Like the
// channel meters it has no value interface, which would bring Qt's bridge's
// Increase and Decrease actions with it.
class Side : public AccessibleFacet {
public:
  Side(AccessibleLevelMeter* owner, LevelMeter::Side side) : AccessibleFacet(owner), side_(side) {}

  LevelMeter& meter() const { return static_cast<AccessibleLevelMeter*>(owner_)->meter(); }

  QAccessible::Role role() const override { return QAccessible::ProgressBar; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name)
      return side_ == LevelMeter::Side::left ? QStringLiteral("Output level left") : QStringLiteral("Output level right");
    if (t == QAccessible::Value || t == QAccessible::Description) return meter().levelText(side_);
    return {};
  }
  QAccessible::State state() const override {
    QAccessible::State s = owner_->state();
    s.readOnly = true;
    return s;
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const LevelMeter& m = meter();
    return AccessibleScene::screenRect(&m, m.meterRowRect(side_));
  }

private:
  LevelMeter::Side side_;
};

}  // namespace

// The order of adoption is the order of the children: left is child 0, right is child 1.
AccessibleLevelMeter::AccessibleLevelMeter(LevelMeter* meter) : AccessibleItem(meter) {
  sides_.push_back(adopt(new Side(this, LevelMeter::Side::left)));
  sides_.push_back(adopt(new Side(this, LevelMeter::Side::right)));
}

LevelMeter& AccessibleLevelMeter::meter() const { return *static_cast<LevelMeter*>(item()); }

QString AccessibleLevelMeter::text(QAccessible::Text t) const {
  return t == QAccessible::Name ? QStringLiteral("Output level") : QString();
}

}  // namespace mix
