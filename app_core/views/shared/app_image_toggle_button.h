#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

#include "app_core/views/shared/adjustable_control.h"
#include "app_core/views/shared/view_item.h"

namespace mix {

class FocusRing;
class TapSurface;

// One segment of a toggle group.
struct AppImageToggleButtonData {
  QString offImage;  // caption while not selected
  QString onImage;   // caption while selected
  QString offIcon;   // icon left of the caption; may be empty
  QString onIcon;
  QString label;     // the segment in words: "Streaming"

  // The icon shows only when both paths are given.
  bool hasIcon() const { return !offIcon.isEmpty() && !onIcon.isEmpty(); }
  bool operator==(const AppImageToggleButtonData&) const = default;
};

struct AppImageToggleButtonParams {
  std::vector<AppImageToggleButtonData> items;  // top to bottom
  int selectedIndex = 0;  // matching no segment: none is selected
  // Called from an unselected segment only; it carries no index, since the
  // group is a pair and the caller inverts its setting.
  std::function<void()> onTap;
  QString name;  // what it selects, for people: "Mode"
};

// A vertical group of image segments of which one is selected. With focus,
// Up and Down move the selection along the column and Space and Enter take
// the other segment; like a tap, each asks for the other segment through
// onTap.
class AppImageToggleButton : public ViewItem, public AdjustableControl {
public:
  static constexpr qreal cornerRadius = 2;
  static constexpr qreal contentMargin = 2;
  static constexpr qreal captionHeight = 10;

  explicit AppImageToggleButton(QGraphicsItem* parent = nullptr);

  void setParams(AppImageToggleButtonParams params);
  const AppImageToggleButtonParams& params() const { return params_; }

  int segmentCount() const { return static_cast<int>(segments_.size()); }
  TapSurface* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }
  FocusRing* focusRing() const { return ring_; }

  Kind controlKind() const override { return Kind::selector; }
  QString controlName() const override { return params_.name; }
  QString controlValueText() const override;
  QString controlOptionText(int value) const override;
  int controlValue() const override;
  int controlMinimum() const override { return 0; }
  int controlMaximum() const override { return std::max(0, segmentCount() - 1); }
  void setControlValue(int value) override;

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  void resized() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void layoutSegments();
  void select(int index);

  AppImageToggleButtonParams params_;
  std::vector<TapSurface*> segments_;
  FocusRing* ring_ = nullptr;
};

}  // namespace mix
