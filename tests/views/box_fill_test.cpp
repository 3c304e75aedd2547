// The cheap fills of large shapes draw what fillPath of the whole outline
// draws: on pixel edges exactly, elsewhere within a step of rounding.
#include "app_core/views/shared/box_fill.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace mix {
namespace {

using Paint = std::function<void(QPainter&)>;

// Both pictures of a comparison come through here with the same grey canvas, antialiasing and
// transform, so a difference between them can come only from the paint callback.
QImage draw(const QTransform& t, const Paint& paint) {
  QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0x5F, 0x5F, 0x5F));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(t);
  paint(p);
  return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
  // Identical pictures give 0, the result a tolerance of 0 asks for. The loops take their bounds
  // from a, so b must be at least as large, as two results of draw are.
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return worst;
}

// Opaque and darker than the 0x5F canvas in each colour channel, by 79, 63 and 47 steps, so a
// pixel wrongly left out shows up far above a tolerance of 1.
const QColor ink(0x10, 0x20, 0x30);

struct Placement {
  const char* what;
  QTransform transform;
  int tolerance;
};

// The last two transform numbers are the offset. At scale 2 with offset (0, 14) the corner (10, 6)
// lands on (20, 26), a pixel edge; with (0.5, 14.5) it lands on (20.5, 26.5), so the sides cover
// their pixels by half.
const Placement placements[] = {
    {"scale 2 on pixel edges", QTransform(2, 0, 0, 2, 0, 14), 0},
    {"scale 1 on pixel edges", QTransform(1, 0, 0, 1, 3, 5), 0},
    {"scale 2, half a pixel off", QTransform(2, 0, 0, 2, 0.5, 14.5), 1},
    {"scale 1.5", QTransform(1.5, 0, 0, 1.5, 0.25, 0.75), 1},
};

TEST(BoxFill, ARoundedRectIsWhatTheWholeOutlineDraws) {
  const QRectF box(10, 6, 80, 50);
  for (const Placement& at : placements) {
    for (qreal radius : {0.5, 1.5, 4.0}) {
      const QImage expected = draw(at.transform, [&](QPainter& p) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        p.fillPath(path, ink);
      });
      const QImage actual = draw(at.transform, [&](QPainter& p) { boxfill::fillRoundedRect(p, box, radius, ink); });
      EXPECT_LE(largestDifference(expected, actual), at.tolerance) << at.what << ", radius " << radius;
    }
  }
}

TEST(BoxFill, OnlyTheUpperCornersRounded) {
  const QRectF band(20, 8, 60, 60);
  const qreal radius = 1.5;
  for (const Placement& at : placements) {
    const QImage expected = draw(at.transform, [&](QPainter& p) {
      QPainterPath path;
      path.moveTo(band.left(), band.bottom());
      path.lineTo(band.left(), band.top() + radius);
      // Qt counts angles anticlockwise from three o'clock, so this starts at the left side (180)
      // and sweeps clockwise to the top. The arc's box is 2 * radius wide, here 3 by 3.
      path.arcTo(QRectF(band.left(), band.top(), 2 * radius, 2 * radius), 180, -90);
      path.lineTo(band.right() - radius, band.top());
      path.arcTo(QRectF(band.right() - 2 * radius, band.top(), 2 * radius, 2 * radius), 90, -90);
      path.lineTo(band.right(), band.bottom());
      path.closeSubpath();
      p.fillPath(path, ink);
    });
    const QImage actual = draw(at.transform, [&](QPainter& p) {
      boxfill::fillRoundedRect(p, band, radius, ink, boxfill::topLeft | boxfill::topRight);
    });
    EXPECT_LE(largestDifference(expected, actual), at.tolerance) << at.what;
  }
}

TEST(BoxFill, ARightArrowIsWhatTheWholeOutlineDraws) {
  const QRectF arrow(12, 10, 90, 35);
  // An x coordinate in the same space as arrow, not a length: the shaft runs from 12 to 72 and the
  // head from 72 to the tip at 102.
  const qreal tipStart = 72;
  for (const Placement& at : placements) {
    const QImage expected = draw(at.transform, [&](QPainter& p) {
      QPainterPath path;
      path.moveTo(arrow.left(), arrow.top());
      path.lineTo(tipStart, arrow.top());
      path.lineTo(arrow.right(), arrow.center().y());
      path.lineTo(tipStart, arrow.bottom());
      path.lineTo(arrow.left(), arrow.bottom());
      path.closeSubpath();
      p.fillPath(path, ink);
    });
    const QImage actual = draw(at.transform, [&](QPainter& p) { boxfill::fillRightArrow(p, arrow, tipStart, ink); });
    EXPECT_LE(largestDifference(expected, actual), at.tolerance) << at.what;
  }
}

// No side of the box is parallel to the pixel grid after the turn, and the tolerance is 0. The
// translation applies after the rotation, and the turned box lies wholly on the canvas, at about x
// 130 to 202.
TEST(BoxFill, ATurnedPainterGetsTheWholeOutline) {
  const QRectF box(40, 10, 60, 40);
  QTransform turned;
  turned.translate(120, 0);
  turned.rotate(30);
  const QImage expected = draw(turned, [&](QPainter& p) {
    QPainterPath path;
    path.addRoundedRect(box, 3, 3);
    p.fillPath(path, ink);
  });
  const QImage actual = draw(turned, [&](QPainter& p) { boxfill::fillRoundedRect(p, box, 3, ink); });
  EXPECT_EQ(largestDifference(expected, actual), 0);
}

}  // namespace
}  // namespace mix
