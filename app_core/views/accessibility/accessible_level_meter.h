#pragma once

#include "app_core/views/accessibility/accessible_item.h"

namespace mix {

class LevelMeter;

// The master output meter: a group of two read-only meters, left and right,
// each read as the caption of its dB scale nearest the bar's end. Levels change at the peak-data rate,
// far faster than anyone can listen, so they raise no events: they are read
// when asked for.
class AccessibleLevelMeter : public AccessibleItem {
public:
  explicit AccessibleLevelMeter(LevelMeter* meter);

  LevelMeter& meter() const;

  QAccessible::Role role() const override { return QAccessible::Grouping; }
  QString text(QAccessible::Text t) const override;

protected:
  std::vector<QAccessibleInterface*> facets() const override { return sides_; }

private:
  std::vector<QAccessibleInterface*> sides_;
};

}  // namespace mix
