#pragma once

#include <optional>

namespace mix {

// The dial's drag arithmetic: upward travel in logical units, worth 1.3
// steps a unit, turned into whole steps with the fraction carried on.
class DialDrag {
public:
  static constexpr double stepsPerUnit = 1.3;
  static constexpr int minValue = 0;
  static constexpr int maxValue = 100;

  // `dy`: vertical movement since the previous update, positive downwards;
  // `value`: the position the dial was last built with. Returns the position
  // to report (clamped, possibly equal to `value`), or none while the
  // movement adds up to less than one step.
  std::optional<int> update(double dy, int value);

  // Carried between updates; never reset while the dial lives.
  double remainder() const { return remainder_; }

private:
  double remainder_ = 0.0;
};

}  // namespace mix
