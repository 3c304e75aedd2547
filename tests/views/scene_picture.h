#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <gtest/gtest.h>

class QGraphicsItem;
class QGraphicsScene;

namespace mix::testing {

// Renders a part of the scene at `scale` device pixels per logical unit over
// a background, the way the view draws it.
QImage renderScene(QGraphicsScene& scene, const QRectF& source, qreal scale, const QColor& background);

// Jumps every running animation of the scene's items to its end.
void finishAnimations(QGraphicsScene& scene);

// The pixel under a point given in logical units of the rendered source.
QColor pixelAt(const QImage& image, QPointF point, qreal scale);

// Whether two colours are within `tolerance` on every channel.
::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance = 6);

// Compares with tests/views/reference/<name>.png, allowing small differences
// of anti-aliasing. On a mismatch the picture is written to
// views_actual/<name>.png under the working directory for inspection; with
// MIXCONTROL_UPDATE_REFERENCES=1 the reference is (re)written instead.
::testing::AssertionResult matchesReference(const QImage& image, const QString& name);

}  // namespace mix::testing
