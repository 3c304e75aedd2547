#pragma once

#include <QAccessibleActionInterface>
#include <QString>
#include <vector>

#include "app_core/views/accessibility/accessible_item.h"

namespace mix {

class AdjustableControl;

// A control of the mixer to assistive technologies: a dial, a slider, a
// check box for a toggle, and a group of radio buttons for a selector. The
// value and its range are the control's own; setting one goes through
// AdjustableControl::setControlValue, as a key press would.
class AccessibleControl : public AccessibleItem, public QAccessibleValueInterface, public QAccessibleActionInterface {
public:
  AccessibleControl(QGraphicsObject* item, AdjustableControl* control);

  AdjustableControl& control() const { return *control_; }

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::Role role() const override;
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;

  QVariant currentValue() const override;
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  void announceChanges() override;

protected:
  std::vector<QAccessibleInterface*> facets() const override;

private:
  struct Told {
    QString name;
    QString valueText;
    int value = 0;
  };
  Told now() const;
  // The selector's segments, one per value of its range.
  void matchSegments() const;

  AdjustableControl* control_;
  Told told_;
  mutable std::vector<QAccessibleInterface*> segments_;
};

}  // namespace mix
