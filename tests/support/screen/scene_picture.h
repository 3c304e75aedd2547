#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <gtest/gtest.h>

class QGraphicsScene;

namespace mix::test {

// How one test program compares its pictures with the references it keeps.
struct PictureRules {
  // References live in tests/<suite>/reference/ under the source folder (the
  // MIXCONTROL_SOURCE_DIR variable overrides the folder built in); a
  // mismatching picture is written to <suite>_actual/ under the working
  // directory.
  const char* suite;
  // Whether a reference comparison counts a pixel whose alpha alone changed.
  bool compareAlpha;
};

// Renders a part of the scene at `scale` device pixels per logical unit over
// a background, the way the view draws it.
QImage renderScene(QGraphicsScene& scene, const QRectF& source, qreal scale, const QColor& background);

// Jumps every running Qt animation of the scene's items (colour fades of the
// buttons, label fades) to its end.
void finishAnimations(QGraphicsScene& scene);

// The pixel under a point given in logical units of the rendered source.
QColor pixelAt(const QImage& image, QPointF point, qreal scale);

// Whether two colours are within `tolerance` on every colour channel.
::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance);

// Compares with the suite's reference <name>.png, allowing the small
// differences of anti-aliased edges and glyphs. With
// MIXCONTROL_UPDATE_REFERENCES=1 the reference is (re)written instead.
::testing::AssertionResult matchesReference(const QImage& image, const QString& name, const PictureRules& rules);

}  // namespace mix::test
