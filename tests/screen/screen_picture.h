#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <gtest/gtest.h>

class QGraphicsScene;

namespace mix::testing {

// Renders a part of the scene at `scale` device pixels per logical unit on
// black, as the root view draws it.
QImage renderScreen(QGraphicsScene& scene, const QRectF& source, qreal scale);

// Jumps every running Qt animation of the scene's items (colour fades of the
// buttons, label fades) to its end.
void finishAnimations(QGraphicsScene& scene);

// The pixel under a point given in logical units of the rendered source.
QColor pixelAt(const QImage& image, QPointF point, qreal scale);

// Whether two colours are within `tolerance` on every channel.
::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance = 4);

// Compares with tests/screen/reference/<name>.png, allowing the small
// differences of anti-aliased edges and glyphs. On a mismatch the picture is
// written to screen_actual/<name>.png under the working directory; with
// MIXCONTROL_UPDATE_REFERENCES=1 the reference is written instead.
::testing::AssertionResult matchesReference(const QImage& image, const QString& name);

}  // namespace mix::testing
