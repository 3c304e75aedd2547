#pragma once

namespace mix {

// One bar of the level meter for a width and a level: a green zone up to
// five sevenths of the bar and an amber zone beyond, each lit from the left.
struct MeterBar {
  static constexpr double fullScaleLevel = 126.0;
  static constexpr double greenShare = 5.0 / 7.0;

  // 127 (clip) gives slightly more than 1.
  static double proportion(int level) { return level / fullScaleLevel; }
  static MeterBar of(double width, int level);

  double zoneBoundary = 0;  // x where amber starts
  double greenWidth = 0;    // lit green from x = 0
  double amberWidth = 0;    // lit amber from x = zoneBoundary
};

}  // namespace mix
