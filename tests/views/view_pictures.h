#pragma once

// The item tests' terms for comparing pictures: the items are drawn over a
// background of each test's choosing, so a probed colour may stray by 6 per
// channel and a reference comparison counts alpha too.
#include "support/screen/scene_picture.h"

namespace mix::test::views {

inline constexpr PictureRules pictures{.suite = "views", .compareAlpha = true};
inline constexpr int colorTolerance = 6;

using test::finishAnimations;
using test::pixelAt;
using test::renderScene;

inline ::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected,
                                            int tolerance = colorTolerance) {
  return test::colorNear(actual, expected, tolerance);
}

inline ::testing::AssertionResult matchesReference(const QImage& image, const QString& name) {
  return test::matchesReference(image, name, pictures);
}

}  // namespace mix::test::views
