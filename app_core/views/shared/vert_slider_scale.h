#pragma once

#include <optional>

namespace mix {

// Where the label's positioned box lies beside the slider (see FloatText).
struct SliderLabelPlacement {
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// The vertical slider's arithmetic for one build: value 0..max, with the
// bottom always 0.
class VertSliderScale {
public:
  static constexpr double thumbRadius = 4;

  VertSliderScale(int value, int max) : value_(value), max_(max) {}

  int divisions() const { return max_ < 0 ? -max_ : max_; }

  // The value as a share of the travel, clamped to 0..1.
  double proportion() const;

  // The value for a share q of the full height (0 bottom, 1 top), rounded
  // towards the current value: a one-step hysteresis, so that a press at the
  // thumb reports the value it already has.
  int valueAt(double q) const;

  // The value under a pointer at `y` below the area's top edge. The whole
  // height maps, not only the thumb's travel; before the first layout the
  // height counts as 1.
  int valueAtPointer(double y, std::optional<double> height) const;

  // The thumb's centre for an area `h` high.
  static double thumbCentreY(double h, double proportion);

  // Puts the 16-high label's centre level with the thumb's and its right edge
  // one unit left of the slider.
  static SliderLabelPlacement labelPlacement(double h, double proportion);

private:
  int value_;
  int max_;
};

}  // namespace mix
