#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "app_core/views/shared/view_item.h"

namespace mix {

class TapSurface;

// One segment of a toggle group.
struct AppImageToggleButtonData {
  QString offImage;  // caption while not selected
  QString onImage;   // caption while selected
  QString offIcon;   // icon left of the caption; may be empty
  QString onIcon;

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
};

// A vertical group of image segments of which one is selected.
class AppImageToggleButton : public ViewItem {
public:
  static constexpr qreal cornerRadius = 2;
  static constexpr qreal contentMargin = 2;
  static constexpr qreal captionHeight = 10;

  explicit AppImageToggleButton(QGraphicsItem* parent = nullptr);

  void setParams(AppImageToggleButtonParams params);
  const AppImageToggleButtonParams& params() const { return params_; }

  int segmentCount() const { return static_cast<int>(segments_.size()); }
  TapSurface* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  void resized() override;

private:
  void layoutSegments();

  AppImageToggleButtonParams params_;
  std::vector<TapSurface*> segments_;
};

}  // namespace mix
