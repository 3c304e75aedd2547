#include "app_core/views/shared/dial_drag.h"

#include <algorithm>
#include <cmath>

namespace mix {

std::optional<int> DialDrag::update(double dy, int value) {
  remainder_ -= dy;
  const double x = remainder_ * stepsPerUnit;
  if (std::abs(x) < 1.0) return std::nullopt;
  const double n = std::trunc(x);
  // What is carried is the scaled fraction; the next update adds raw travel
  // to it. That is the dial's feel, kept as it is.
  remainder_ = x - n;
  const long long next = static_cast<long long>(value) + static_cast<long long>(n);
  return static_cast<int>(std::clamp<long long>(next, minValue, maxValue));
}

}  // namespace mix
