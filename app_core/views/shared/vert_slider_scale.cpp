/*
 * Converts between slider values, shares of the height and y positions, which grow downwards while
 * values grow upwards.
 */
#include "app_core/views/shared/vert_slider_scale.h"

#include <algorithm>
#include <cmath>

namespace mix {

double VertSliderScale::proportion() const {
  if (max_ <= 0) return 0.0;
  return std::clamp(value_, 0, max_) / static_cast<double>(divisions());
}

int VertSliderScale::valueAt(double q) const {
  const double v = divisions() * q;
  // With value 50 of 100, q 0.507 gives 50.7, truncated to 50, and q 0.493 gives 49.3, raised to
  // 50; the value changes only a full step away.
  if (v >= value_) return static_cast<int>(std::trunc(v));
  return static_cast<int>(std::ceil(v));
}

int VertSliderScale::valueAtPointer(double y, std::optional<double> height) const {
  // A zero height (laid out but collapsed) would divide by zero.
  const double h = height && *height > 0 ? *height : 1.0;
  const double q = 1.0 - std::clamp(y / h, 0.0, 1.0);
  return valueAt(q);
}

double VertSliderScale::thumbCentreY(double h, double proportion) {
  return thumbRadius + (h - 2 * thumbRadius) * std::clamp(1.0 - proportion, 0.0, 1.0);
}

SliderLabelPlacement VertSliderScale::labelPlacement(double h, double proportion) {
  const double travel = (h - 8) * proportion;
  return {-travel, 9, travel - 4};
}

}  // namespace mix
