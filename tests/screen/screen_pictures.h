#pragma once

// The screen tests' terms for comparing pictures: the whole screen is drawn
// on black, as the root view draws it, so a probed colour may stray by 4 per
// channel and a reference comparison looks at the colour channels only.
#include "support/screen/scene_picture.h"

namespace mix::test::screen {

inline constexpr PictureRules pictures{.suite = "screen", .compareAlpha = false};
inline constexpr int colorTolerance = 4;

using test::finishAnimations;
using test::pixelAt;

// A part of the scene at `scale` device pixels per logical unit.
inline QImage renderScreen(QGraphicsScene& scene, const QRectF& source, qreal scale) {
  return renderScene(scene, source, scale, Qt::black);
}

inline ::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected,
                                            int tolerance = colorTolerance) {
  return test::colorNear(actual, expected, tolerance);
}

inline ::testing::AssertionResult matchesReference(const QImage& image, const QString& name) {
  return test::matchesReference(image, name, pictures);
}

}  // namespace mix::test::screen
