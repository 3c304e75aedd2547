/*
 * Splits the output meter into two value interfaces, one for each side, under a named group. The
 * group creates both sides at construction and they stay for its lifetime. A side holds no level:
 * it reaches the LevelMeter through its owner and reads the data when asked.
 */
#include "app_core/views/accessibility/accessible_level_meter.h"

#include "app_core/views/accessibility/accessible_scene.h"
#include "app_core/views/main/master/level_meter.h"

namespace mix {

namespace {

// Serves as the reported maximum and as the threshold for "clip": a level of 126 is spoken as
// "126", 127 as "clip".
constexpr int clipLevel = 127;

// One side of the meter. Its value, text and rectangle all depend on side_, while validity and the
// basic states come from the owner.
class Side : public AccessibleFacet, public QAccessibleValueInterface {
public:
  Side(AccessibleLevelMeter* owner, LevelMeter::Side side) : AccessibleFacet(owner), side_(side) {}

  LevelMeter& meter() const { return static_cast<AccessibleLevelMeter*>(owner_)->meter(); }
  int level() const {
    // Without data the number falls back to 0, the minimum. Only the text tells this from real
    // silence, by saying "no signal".
    if (meter().noData()) return 0;
    return side_ == LevelMeter::Side::left ? meter().data().left : meter().data().right;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
  }
  QAccessible::Role role() const override { return QAccessible::ProgressBar; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name)
      return side_ == LevelMeter::Side::left ? QStringLiteral("Output level left") : QStringLiteral("Output level right");
    if (t != QAccessible::Value) return {};
    if (meter().noData()) return QStringLiteral("no signal");
    return level() >= clipLevel ? QStringLiteral("clip") : QString::number(level());
  }
  QAccessible::State state() const override {
    QAccessible::State s = owner_->state();
    s.readOnly = true;
    return s;
  }
  // Narrows the box to this side's row; the inherited version would give both sides the whole
  // meter's rectangle.
  QRect rect() const override {
    if (!isValid()) return {};
    const LevelMeter& m = meter();
    return AccessibleScene::screenRect(&m, m.meterRowRect(side_));
  }

  QVariant currentValue() const override { return isValid() ? level() : QVariant(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return clipLevel; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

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
